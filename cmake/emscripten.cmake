# The WebAssembly build (scripts/web-build.sh): Emscripten's own toolchain
# file, found beside the emcc on PATH, so that a build names only this file.
# Its optimiser runs on node and needs the node modules of Debian's
# emscripten package: NODE_PATH=/usr/share/nodejs (the script sets it).
find_program(GBX_EMCC emcc REQUIRED)
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE gbx_emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE gbx_em_config)
if(NOT gbx_em_config EQUAL 0 OR NOT EXISTS "${gbx_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "Emscripten's toolchain file cannot be found (em-config EMSCRIPTEN_ROOT: "
                      "'${gbx_emscripten_root}'); scripts/setup.sh installs emscripten")
endif()
include("${gbx_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

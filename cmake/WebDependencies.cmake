# The libraries of the WebAssembly build, compiled from Debian's own sources
# with Emscripten (its ports download from outside): zlib as a library of
# this build, libzip and libpng on it as external projects, once per build
# folder. Defines the targets the native build gets from its packages:
# PkgConfig::LIBZIP, ZLIB::ZLIB, PNG::PNG and nlohmann_json::nlohmann_json.
include(ExternalProject)

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

gbx_debian_source(zlib GBX_ZLIB_SOURCE)
gbx_debian_source(libzip GBX_LIBZIP_SOURCE)
gbx_debian_source(libpng1.6 GBX_LIBPNG_SOURCE)

# zlib's own CMake file renames its zconf.h in the source folder, which
# several build folders share: its few sources are compiled here instead.
set(gbx_zlib_sources adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback
    inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM gbx_zlib_sources PREPEND ${GBX_ZLIB_SOURCE}/)
list(TRANSFORM gbx_zlib_sources APPEND .c)
add_library(gbx_zlib STATIC ${gbx_zlib_sources})
set_target_properties(gbx_zlib PROPERTIES OUTPUT_NAME z ARCHIVE_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/deps/zlib)
# Debian's code, not ours: its warnings are not this build's to fix.
target_compile_options(gbx_zlib PRIVATE -w -DHAVE_UNISTD_H -DHAVE_STDARG_H)
target_include_directories(gbx_zlib SYSTEM PUBLIC ${GBX_ZLIB_SOURCE})
add_library(ZLIB::ZLIB ALIAS gbx_zlib)

set(GBX_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps")
file(MAKE_DIRECTORY "${GBX_DEPS_PREFIX}/include")
get_filename_component(gbx_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")

# libzip with zlib only: no bzip2, lzma or encryption back-ends, no tools.
ExternalProject_Add(gbx_libzip_build
  SOURCE_DIR ${GBX_LIBZIP_SOURCE}
  PREFIX ${CMAKE_BINARY_DIR}/deps-build/libzip
  DEPENDS gbx_zlib
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${gbx_toolchain}
    -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${GBX_DEPS_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_C_FLAGS=-w
    # CMake's type-size checks cannot read Emscripten's objects: wasm32's
    # sizes are given.
    -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4
    -DZLIB_INCLUDE_DIR=${GBX_ZLIB_SOURCE}
    -DZLIB_LIBRARY=${CMAKE_BINARY_DIR}/deps/zlib/libz.a
    -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF
    -DBUILD_DOC=OFF
  BUILD_BYPRODUCTS ${GBX_DEPS_PREFIX}/lib/libzip.a
  UPDATE_DISCONNECTED ON)

add_library(gbx_libzip STATIC IMPORTED GLOBAL)
set_target_properties(gbx_libzip PROPERTIES
  IMPORTED_LOCATION ${GBX_DEPS_PREFIX}/lib/libzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${GBX_DEPS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_dependencies(gbx_libzip gbx_libzip_build)
add_library(PkgConfig::LIBZIP ALIAS gbx_libzip)

# libpng for the movie maker's PNG pictures: the library alone, on zlib.
ExternalProject_Add(gbx_libpng_build
  SOURCE_DIR ${GBX_LIBPNG_SOURCE}
  PREFIX ${CMAKE_BINARY_DIR}/deps-build/libpng
  DEPENDS gbx_zlib
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${gbx_toolchain}
    -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${GBX_DEPS_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_C_FLAGS=-w
    -DZLIB_INCLUDE_DIR=${GBX_ZLIB_SOURCE}
    -DZLIB_LIBRARY=${CMAKE_BINARY_DIR}/deps/zlib/libz.a
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    -DSKIP_INSTALL_PROGRAMS=ON
  BUILD_BYPRODUCTS ${GBX_DEPS_PREFIX}/lib/libpng16.a
  UPDATE_DISCONNECTED ON)

add_library(gbx_libpng STATIC IMPORTED GLOBAL)
set_target_properties(gbx_libpng PROPERTIES
  IMPORTED_LOCATION ${GBX_DEPS_PREFIX}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${GBX_DEPS_PREFIX}/include
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_dependencies(gbx_libpng gbx_libpng_build)
add_library(PNG::PNG ALIAS gbx_libpng)

# nlohmann-json is headers only: Debian's copy, seen through a folder of its
# own (all of /usr/include would put the host's C library in front of
# Emscripten's).
if(NOT EXISTS /usr/include/nlohmann)
  message(FATAL_ERROR "/usr/include/nlohmann is missing (scripts/setup.sh installs it)")
endif()
set(gbx_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${gbx_host_headers})
file(CREATE_LINK /usr/include/nlohmann ${gbx_host_headers}/nlohmann SYMBOLIC)
add_library(gbx_json INTERFACE)
target_include_directories(gbx_json SYSTEM INTERFACE ${gbx_host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS gbx_json)

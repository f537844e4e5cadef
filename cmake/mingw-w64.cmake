# Cross builds for Windows with Debian's mingw-w64 toolchains:
#   cmake -S . -B build-win32/i686 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DGBX_MINGW_ARCH=i686
# GBX_MINGW_ARCH is i686 (32-bit Windows) or x86_64 (64-bit Windows). The
# posix thread model's compilers are used; every library is linked statically,
# so the programs need no DLL beyond the system's.
set(GBX_MINGW_ARCH "i686" CACHE STRING "Windows target: i686 or x86_64")
set_property(CACHE GBX_MINGW_ARCH PROPERTY STRINGS i686 x86_64)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GBX_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${GBX_MINGW_ARCH})
set(GBX_MINGW_TRIPLET ${GBX_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${GBX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GBX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GBX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GBX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: an import library (libz.dll.a) would make the
# programs need the DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The libraries of the Windows cross build, all from Debian: zlib from its
# mingw-w64 package, libzip and libpng (which have none) compiled from
# Debian's own sources with the same toolchain, once per build folder.
# Defines the targets the native build gets from its packages:
# PkgConfig::LIBZIP, ZLIB::ZLIB, PNG::PNG, CLI11::CLI11,
# nlohmann_json::nlohmann_json.
include(ExternalProject)

# The static archive, not the import library beside it (libz.dll.a).
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_package(ZLIB REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

gbx_debian_source(libzip GBX_LIBZIP_SOURCE)
gbx_debian_source(libpng1.6 GBX_LIBPNG_SOURCE)

set(GBX_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps")
file(MAKE_DIRECTORY "${GBX_DEPS_PREFIX}/include")
# The toolchain as an absolute path: the libraries are configured in
# folders of their own.
get_filename_component(gbx_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
if(NOT EXISTS "${gbx_toolchain}")
  get_filename_component(gbx_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
endif()
string(REPLACE ";" " " gbx_dep_c_flags "${GBX_MINGW_FP_FLAGS}")
set(gbx_dep_args
  -DCMAKE_TOOLCHAIN_FILE=${gbx_toolchain}
  -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  -DGBX_MINGW_ARCH=${GBX_MINGW_ARCH}
  -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS=${gbx_dep_c_flags}"
  -DCMAKE_INSTALL_PREFIX=${GBX_DEPS_PREFIX}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
  -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIRS}
  -DZLIB_LIBRARY=${ZLIB_LIBRARIES})

# libzip with zlib only: no bzip2, lzma or encryption back-ends, no tools.
ExternalProject_Add(gbx_libzip_build
  SOURCE_DIR ${GBX_LIBZIP_SOURCE}
  PREFIX ${CMAKE_BINARY_DIR}/deps-build/libzip
  CMAKE_ARGS ${gbx_dep_args}
    -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  BUILD_BYPRODUCTS ${GBX_DEPS_PREFIX}/lib/libzip.a
  UPDATE_DISCONNECTED ON)

ExternalProject_Add(gbx_libpng_build
  SOURCE_DIR ${GBX_LIBPNG_SOURCE}
  PREFIX ${CMAKE_BINARY_DIR}/deps-build/libpng
  CMAKE_ARGS ${gbx_dep_args}
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  BUILD_BYPRODUCTS ${GBX_DEPS_PREFIX}/lib/libpng16.a
  UPDATE_DISCONNECTED ON)

add_library(gbx_libzip STATIC IMPORTED GLOBAL)
set_target_properties(gbx_libzip PROPERTIES
  IMPORTED_LOCATION ${GBX_DEPS_PREFIX}/lib/libzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${GBX_DEPS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_dependencies(gbx_libzip gbx_libzip_build)
add_library(PkgConfig::LIBZIP ALIAS gbx_libzip)

add_library(gbx_libpng STATIC IMPORTED GLOBAL)
set_target_properties(gbx_libpng PROPERTIES
  IMPORTED_LOCATION ${GBX_DEPS_PREFIX}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${GBX_DEPS_PREFIX}/include
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_dependencies(gbx_libpng gbx_libpng_build)
add_library(PNG::PNG ALIAS gbx_libpng)

# CLI11 and nlohmann-json are headers only: Debian's copies serve every
# target, seen through a folder of their own (all of /usr/include would put
# the host's C library in front of the toolchain's).
set(gbx_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/setup.sh installs it)")
  endif()
  file(MAKE_DIRECTORY ${gbx_host_headers})
  file(CREATE_LINK /usr/include/${folder} ${gbx_host_headers}/${folder} SYMBOLIC)
endforeach()
add_library(gbx_cli11 INTERFACE)
target_include_directories(gbx_cli11 SYSTEM INTERFACE ${gbx_host_headers})
add_library(CLI11::CLI11 ALIAS gbx_cli11)
add_library(gbx_json INTERFACE)
target_include_directories(gbx_json SYSTEM INTERFACE ${gbx_host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS gbx_json)

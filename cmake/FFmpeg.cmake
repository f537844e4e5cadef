# FFmpeg's libraries, from Debian's -dev packages, for what reads or writes
# video and animated pictures (GIF and APNG import, video export). Optional:
# the Windows cross build and the WebAssembly movie maker have none, and a
# build without it refuses those files with a message instead.
#
# Defines GBX_FFMPEG (ON by default when pkg-config finds every library) and,
# when it is ON, the target gbx::ffmpeg carrying their include paths and
# libraries, and the compile definition GBX_HAVE_FFMPEG for what links it.
pkg_check_modules(GBX_FFMPEG_PC QUIET IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libavfilter libswresample)
option(GBX_FFMPEG "Build the parts that need FFmpeg (GIF/APNG import, video export)"
       ${GBX_FFMPEG_PC_FOUND})
if(GBX_FFMPEG)
  if(NOT GBX_FFMPEG_PC_FOUND)
    message(FATAL_ERROR "GBX_FFMPEG is ON but pkg-config finds no libavformat, libavcodec, "
                        "libavutil, libswscale, libavfilter and libswresample")
  endif()
  add_library(gbx_ffmpeg INTERFACE)
  target_link_libraries(gbx_ffmpeg INTERFACE PkgConfig::GBX_FFMPEG_PC)
  target_compile_definitions(gbx_ffmpeg INTERFACE GBX_HAVE_FFMPEG)
  add_library(gbx::ffmpeg ALIAS gbx_ffmpeg)
  message(STATUS "FFmpeg: libavformat ${GBX_FFMPEG_PC_libavformat_VERSION}, "
                 "libavcodec ${GBX_FFMPEG_PC_libavcodec_VERSION}")
else()
  message(STATUS "FFmpeg: not used (GIF/APNG import and video export left out)")
endif()

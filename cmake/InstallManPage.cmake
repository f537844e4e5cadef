# Installs one manual page with its version and the installed paths filled
# in. It runs as the page is installed (install(CODE) includes it), for only
# then is the prefix known: the package installs under /usr whatever the
# build's prefix, and `cmake --install --prefix` may name another. Set before
# including: GBX_MAN_SOURCE, GBX_MAN_OUTPUT (the filled-in page in the build
# folder), GBX_MAN_DESTINATION, and the page's values: GAMBOLIX_VERSION,
# GAMBOLIX_MOVIE_DIR, GAMBOLIX_CONFIG_DIR (below the prefix, or absolute).
foreach(name GBX_MAN_DESTINATION GAMBOLIX_MOVIE_DIR GAMBOLIX_CONFIG_DIR)
  if(IS_ABSOLUTE "${${name}}")
    set(${name}_FULL "${${name}}")
  else()
    set(${name}_FULL "${CMAKE_INSTALL_PREFIX}/${${name}}")
  endif()
endforeach()
configure_file("${GBX_MAN_SOURCE}" "${GBX_MAN_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${GBX_MAN_DESTINATION_FULL}" TYPE FILE FILES "${GBX_MAN_OUTPUT}")

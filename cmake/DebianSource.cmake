# Debian's own source of a package, unpacked once into GBX_DEBIAN_SOURCES
# (which several build folders may share), for the cross builds' libraries
# that have no package for their target.
set(GBX_DEBIAN_SOURCES "${CMAKE_BINARY_DIR}/debian-sources" CACHE PATH
    "Folder holding Debian's unpacked library sources (fetched when missing)")

# Sets out to the folder of package's unpacked source.
function(gbx_debian_source package out)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh ${package} ${GBX_DEBIAN_SOURCES}
    OUTPUT_VARIABLE folder ERROR_VARIABLE error RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "Debian's source of ${package} cannot be had: ${error}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

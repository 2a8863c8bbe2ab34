# The API reference of the public headers, made by Doxygen where it is found
# (Debian's package doxygen) as part of the build: the target
# vantrel_reference writes reference/html in the build tree, Doxygen's
# warnings failing the build. The headers keep plain comments; Doxygen reads
# them through docs/reference/comments.awk. Installed with the headers.
find_package(Doxygen QUIET COMPONENTS doxygen)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no API reference")
  return()
endif()
find_program(VANTREL_AWK NAMES awk REQUIRED)
set(AWK ${VANTREL_AWK})
set(vantrel_reference ${PROJECT_BINARY_DIR}/reference)
configure_file(docs/reference/Doxyfile.in ${vantrel_reference}/Doxyfile @ONLY)
file(GLOB vantrel_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vantrel/*.h)
add_custom_command(OUTPUT ${vantrel_reference}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vantrel_reference}/html
  COMMAND Doxygen::doxygen ${vantrel_reference}/Doxyfile
  DEPENDS ${vantrel_public_headers} ${PROJECT_BINARY_DIR}/include/vantrel/version.h
    ${PROJECT_SOURCE_DIR}/docs/reference/comments.awk
    ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md ${vantrel_reference}/Doxyfile
  COMMENT "The API reference, by Doxygen"
  VERBATIM)
add_custom_target(vantrel_reference ALL DEPENDS ${vantrel_reference}/html/index.html)
set(VANTREL_REFERENCE_BUILT ON)

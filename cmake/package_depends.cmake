# Read by cpack when it makes the Debian package: its Depends are the Debian packages of the
# shared libraries that the program and our private libraries link (dpkg-shlibdeps, which wants
# a debian/control beside it), plus the packages that nothing links.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(STRINGS ${CPACK_KALVEX_BINARIES_LIST} _binaries)
set(_work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
if(NOT CPACK_TOPLEVEL_DIRECTORY)
  get_filename_component(_work ${CPACK_KALVEX_BINARIES_LIST} DIRECTORY)
  set(_work ${_work}/shlibdeps)
endif()
file(MAKE_DIRECTORY ${_work}/debian)
file(WRITE ${_work}/debian/control "")
# Our private libraries belong to no package: they give no dependency of their own.
execute_process(
  COMMAND dpkg-shlibdeps --ignore-missing-info -O -l${CPACK_KALVEX_PRIVATE_LIBRARIES} ${_binaries}
  WORKING_DIRECTORY ${_work}
  OUTPUT_VARIABLE _shlibs
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _result EQUAL 0 OR NOT _shlibs MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${_errors}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=" "" _depends "${_shlibs}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_depends}, ${CPACK_KALVEX_EXTRA_DEPENDS}")

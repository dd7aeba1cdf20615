# cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file> -DVERSION=<x.y.z> -P write_deployment.cmake
# Writes the build information ("assets/deployment.json") of this build: the project version as
# the tag, the commit and branch of the repository when it is a git checkout, the build number
# and channel from KALVEX_BUILD_NUMBER and KALVEX_CHANNEL. The file is rewritten only when its
# content changes, so an unchanged build does not relink or repackage anything.
set(sha1 "0")
set(branch "unknown")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    set(sha1 "${out}")
  endif()
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --abbrev-ref HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND NOT out STREQUAL "")
    set(branch "${out}")
  endif()
endif()
set(number "0")
if(DEFINED ENV{KALVEX_BUILD_NUMBER})
  set(number "$ENV{KALVEX_BUILD_NUMBER}")
endif()
set(channel "development")
if(DEFINED ENV{KALVEX_CHANNEL})
  set(channel "$ENV{KALVEX_CHANNEL}")
endif()
# Only characters that need no JSON escaping.
foreach(var number channel branch)
  string(REGEX REPLACE "[^A-Za-z0-9._/+-]" "_" ${var} "${${var}}")
endforeach()
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [[{
  "channel": "@channel@",
  "number": "@number@",
  "tag": "@VERSION@",
  "branch": "@branch@",
  "sha1": "@sha1@"
}
]])

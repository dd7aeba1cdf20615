# cmake -DNPM=<npm program> -DPACKAGE=<package@version> -DDEST=<folder> -P fetch_grammar.cmake
# Fetches one grammar package from the npm registry and unpacks it into DEST/package.
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
execute_process(
  COMMAND "${NPM}" pack "${PACKAGE}" --silent --pack-destination "${DEST}"
  RESULT_VARIABLE rc
  OUTPUT_QUIET)
file(GLOB archives "${DEST}/*.tgz")
if(NOT rc EQUAL 0 OR NOT archives)
  message(FATAL_ERROR "npm pack ${PACKAGE} failed (${rc})")
endif()
list(GET archives 0 archive)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xzf "${archive}" WORKING_DIRECTORY "${DEST}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "unpacking ${archive} failed (${rc})")
endif()
file(REMOVE "${archive}")
# The archive's own dates are decades old; fresh ones keep the build from fetching again.
file(GLOB_RECURSE unpacked "${DEST}/package/*")
file(TOUCH_NOCREATE ${unpacked})

# The headers nearly every translation unit parses; precompiling them roughly halves build time.
function(kalvex_precompile target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <tuple> <vector>
    <nlohmann/json.hpp> ${ARGN})
endfunction()

# kalvex_shared_precompile(<target> <kind> [headers...]): one precompiled header per kind of
# target (libraries, test programs): the first target of a kind builds it, the others reuse it.
# GCC takes it only where the flags match, so all of them compile with -pthread (_REENTRANT).
function(kalvex_shared_precompile target kind)
  target_compile_options(${target} PRIVATE -pthread)
  get_property(_owner GLOBAL PROPERTY KALVEX_PCH_OWNER_${kind})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    kalvex_precompile(${target} ${ARGN})
    set_property(GLOBAL PROPERTY KALVEX_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# Unity builds: most of a translation unit's cost here is the shared headers (Asio, Beast, the
# records, the store) and what they instantiate, not the file's own code; compiling a few
# neighbouring files as one pays that once per batch. Files that cannot share a unit (clashing
# file-local names) are listed with kalvex_unity_exclude.
function(kalvex_unity target)
  if(KALVEX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${KALVEX_UNITY_BATCH_SIZE})
    # A batch includes its sources, so GCC takes each file's own coroutine frames and lambdas
    # that use its file-local types for definitions in a header and warns about them.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kalvex_unity_exclude(<files relative to the calling folder>...): compiled on their own.
function(kalvex_unity_exclude)
  foreach(f IN LISTS ARGN)
    set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${f} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                 PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# kalvex_module(<name> [HOST] [DEPS <targets>...] [EXCLUDE <subfolders>...])
# A static library named kalvex_<name> built from every .cpp below the calling folder, except
# those below the EXCLUDE subfolders or of the EXCLUDE files (which build their own targets).
# HOST: a library of the host (included as "host/..."), kept out of libkalvex.
function(kalvex_module name)
  cmake_parse_arguments(KM "HOST" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS KM_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}(/|$)")
  endforeach()
  add_library(kalvex_${name} STATIC ${_srcs})
  target_include_directories(kalvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(KM_HOST)
    target_include_directories(kalvex_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  target_link_libraries(kalvex_${name} PUBLIC ${KM_DEPS})
  kalvex_shared_precompile(kalvex_${name} module)
  kalvex_unity(kalvex_${name})
  if(NOT KM_HOST)
    set_property(GLOBAL APPEND PROPERTY KALVEX_MODULES kalvex_${name})
  endif()
endfunction()

# kalvex_build_paths(<target> <NAME> <path> [<NAME> <path>]...): the build's own absolute paths
# that a test program needs at run time (data, the build tree, the executable), each as the
# constant NAME declared in tests/support/build_paths.h. One generated file per target holds the
# paths, so the other objects do not depend on where the tree is and the compiler cache shares
# them between clones (cmake/compiler_cache.cmake). Paths may use generator expressions.
function(kalvex_build_paths target)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths.cpp)
  get_property(_content TARGET ${target} PROPERTY KALVEX_BUILD_PATHS)
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _name _path)
    string(APPEND _content "extern \"C\" const char kalvex_build_path_${_name}[] = \"${_path}\";\n")
    target_compile_definitions(${target} PRIVATE ${_name}=kalvex_build_path_${_name})
  endwhile()
  set_property(TARGET ${target} PROPERTY KALVEX_BUILD_PATHS "${_content}")
  # Written once per target, after every call for it: a target's own folder may add paths.
  get_property(_pending GLOBAL PROPERTY KALVEX_BUILD_PATHS_TARGETS)
  if(NOT target IN_LIST _pending)
    set_property(GLOBAL APPEND PROPERTY KALVEX_BUILD_PATHS_TARGETS ${target})
    target_sources(${target} PRIVATE ${_file})
    set_source_files_properties(${_file} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON
                                                   SKIP_PRECOMPILE_HEADERS ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                                CALL kalvex_write_build_paths [[${target}]] [[${_file}]])")
  endif()
endfunction()

function(kalvex_write_build_paths target file)
  get_property(_content TARGET ${target} PROPERTY KALVEX_BUILD_PATHS)
  file(GENERATE OUTPUT ${file} CONTENT "// Generated by kalvex_build_paths (cmake/kalvex.cmake).\n${_content}")
endfunction()

# kalvex_test(<name> DIR <folder> [SESSION_BUS] [DEPS <targets>...])
# One test executable tests_<name> from every .cpp below tests/<folder>.
# SESSION_BUS: each test runs inside its own private D-Bus session bus.
function(kalvex_test name)
  cmake_parse_arguments(KT "SESSION_BUS" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${KT_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(tests_${name} ${_srcs})
  target_include_directories(tests_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tests_${name} PRIVATE ${KT_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  kalvex_build_paths(tests_${name}
    KALVEX_TEST_DATA "${PROJECT_SOURCE_DIR}/tests/data"
    KALVEX_BINARY_DIR "${PROJECT_BINARY_DIR}")
  kalvex_shared_precompile(tests_${name} test <gtest/gtest.h> <support/build_paths.h>)
  kalvex_unity(tests_${name})
  if(KT_SESSION_BUS)
    set_target_properties(tests_${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/with_session_bus.sh)
  endif()
  gtest_discover_tests(tests_${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endfunction()

# kalvex_bench(<name> [DEPS <targets>...]) from <name>.cpp in the calling bench folder
function(kalvex_bench name)
  cmake_parse_arguments(KB "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_${name} PRIVATE ${KB_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

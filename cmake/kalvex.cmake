# The headers nearly every translation unit parses; precompiling them roughly halves build time.
function(kalvex_precompile target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <tuple> <vector>
    <nlohmann/json.hpp> ${ARGN})
endfunction()

# kalvex_module(<name> [HOST] [DEPS <targets>...])
# A static library named kalvex_<name> built from every .cpp below the calling folder.
# HOST: a library of the host (included as "host/..."), kept out of libkalvex.
function(kalvex_module name)
  cmake_parse_arguments(KM "HOST" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(kalvex_${name} STATIC ${_srcs})
  target_include_directories(kalvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(KM_HOST)
    target_include_directories(kalvex_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  target_link_libraries(kalvex_${name} PUBLIC ${KM_DEPS})
  kalvex_precompile(kalvex_${name})
  if(NOT KM_HOST)
    set_property(GLOBAL APPEND PROPERTY KALVEX_MODULES kalvex_${name})
  endif()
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
  target_compile_definitions(tests_${name} PRIVATE
    KALVEX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KALVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  kalvex_precompile(tests_${name} <gtest/gtest.h>)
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

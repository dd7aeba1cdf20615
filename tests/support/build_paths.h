// Where this build's own files are, for the test programs: the data folder, the build tree, the
// executable and the like. Each test reads them through its macro (KALVEX_TEST_DATA, ...), which
// names one of these constants; kalvex_build_paths (cmake/kalvex.cmake) defines them for a test
// program in one generated file. The paths stay out of the compile flags so that the other
// objects do not depend on where the tree was cloned, and the compiler cache can share them.
#pragma once

extern "C" {
extern const char kalvex_build_path_KALVEX_TEST_DATA[];
extern const char kalvex_build_path_KALVEX_BINARY_DIR[];
extern const char kalvex_build_path_KALVEX_SOURCE_DIR[];
extern const char kalvex_build_path_KALVEX_OS_BINARY[];
extern const char kalvex_build_path_KALVEX_CPACK[];
extern const char kalvex_build_path_KALVEX_NINJA[];
extern const char kalvex_build_path_KALVEX_OIDC_PROVIDER_DIR[];
extern const char kalvex_build_path_TFLITE_FIXTURES[];
}

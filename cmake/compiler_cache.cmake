# The compiler cache: a clone built on a machine that has built the project before reuses the
# objects of that build, wherever the clone is. ccache (installed by the set-up step) is the
# compiler launcher when present; KALVEX_CCACHE=OFF builds without it.
#
# What makes a clone at another path hit:
# - base_dir = the source tree: the absolute paths that CMake writes on the command line (-I,
#   -include of the precompiled header, the source file) are hashed relative to the build
#   directory, and the unity batches name their sources relative to themselves (kalvex_unity in
#   cmake/kalvex.cmake), so two clones with their build directory at the same place inside them
#   give the same hash;
# - hash_dir = false: a build with debug information does not hash its working directory;
# - sloppiness pch_defines,time_macros: required for precompiled headers, which ccache caches
#   too (so every clone gets byte-equal .gch files and the objects that use them still hit);
#   include_file_mtime,include_file_ctime: a freshly cloned header counts as any other.
# The paths that tests and benchmarks need at run time are kept out of the compile flags
# (kalvex_build_paths), since ccache cannot relocate a path inside a -D value.
# The settings travel with the launcher (through env), so the user's own ccache configuration,
# cache directory and size are left as they are.
option(KALVEX_CCACHE "Compile through ccache when it is installed" ON)
find_program(KALVEX_CCACHE_PROGRAM ccache)
find_program(KALVEX_ENV_PROGRAM env)
if(KALVEX_CCACHE AND KALVEX_CCACHE_PROGRAM AND KALVEX_ENV_PROGRAM)
  set(_launcher ${KALVEX_ENV_PROGRAM}
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${KALVEX_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  message(STATUS "Compiler cache: ${KALVEX_CCACHE_PROGRAM}")
endif()

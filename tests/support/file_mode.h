// The permission bits of a path itself (a link's own, never its target's).
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace kalvex::testing {

inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace kalvex::testing

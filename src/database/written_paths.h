// The files this process writes while a sweep of the content files runs beside it on another
// thread: such a file may belong to a row not committed yet, so the sweep must leave it alone.
//
// While a WrittenPaths lives, every path that writeWholeFile or writeNewFile writes (and the
// temporary name beside it) is noted; the notes go with the last one that lives.
#pragma once

#include <filesystem>

namespace kalvex::database {

class WrittenPaths {
 public:
  WrittenPaths();
  ~WrittenPaths();
  WrittenPaths(const WrittenPaths&) = delete;
  WrittenPaths& operator=(const WrittenPaths&) = delete;

  // Whether `path` was written since the first of those living began.
  bool contains(const std::filesystem::path& path) const;

  // Notes a path about to be written (by the file writers).
  static void note(const std::filesystem::path& path);
};

}  // namespace kalvex::database

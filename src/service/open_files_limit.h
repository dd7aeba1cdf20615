// The process's limit of open files. Each connection, content file and store connection takes a
// descriptor, and common desktops give processes a soft limit of 1,024 while allowing far more:
// at 1,024 a few idle clients could keep every later one, the health probe included, out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvex::service {

struct OpenFilesLimit {
  uint64_t before = 0;  // the soft limit the process started with
  uint64_t now = 0;     // the soft limit in force
  std::optional<std::string> failure;  // why it could not be raised

  // One line for the log.
  std::string text() const;
};

// Raises the soft limit of open files to the hard one.
OpenFilesLimit raiseOpenFilesLimit();

}  // namespace kalvex::service

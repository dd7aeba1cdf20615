// Content files that no format row names are leftovers of a process that stopped between
// writing a file and committing its row (a crash, kill -9, a power cut). They are removed when
// the store opens, and the files that stay are made private if an older version left them open.
#pragma once

#include <cstddef>
#include <filesystem>

#include "database/connection.h"

namespace kalvex::database {

struct ContentSweep {
  size_t removed = 0;    // "<id>.trovel" without a format row, and unfinished "*.partial" files
  size_t tightened = 0;  // files whose mode was narrowed to 0600
};

ContentSweep sweepContentFiles(Connection& connection, const std::filesystem::path& formatsDirectory);

}  // namespace kalvex::database

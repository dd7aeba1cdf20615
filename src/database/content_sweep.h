// Content files that no format row names are leftovers of a process that stopped between
// writing a file and committing its row (a crash, kill -9, a power cut). They are removed after
// the store opens, on a thread of its own beside the service (database.h), and the files that
// stay are made private if an older version left them open.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stop_token>

#include "database/connection.h"
#include "database/written_paths.h"

namespace kalvex::database {

struct ContentSweep {
  size_t removed = 0;    // "<id>.trovel" without a format row, and unfinished "*.partial" files
  size_t tightened = 0;  // files whose mode was narrowed to 0600
};

// `written`: when the sweep runs beside writers of this process, the files they wrote since the
// store opened, which it leaves alone (their rows may not be committed yet). The format rows are
// read after the folder is listed, so a row committed meanwhile keeps its file.
// `stop`: once requested, the sweep ends before its next file (it runs again at the next open).
ContentSweep sweepContentFiles(Connection& connection, const std::filesystem::path& formatsDirectory,
                               const WrittenPaths* written = nullptr, std::stop_token stop = {});

}  // namespace kalvex::database

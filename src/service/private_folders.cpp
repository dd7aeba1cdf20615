/*
 * Narrows the permissions of the support folder, its "logs" folder, the folder that holds the "os"
 * identity file, and the data folder's lock file. Each path counts as changed when tightenIfOwned
 * returns true, and one line is logged only if the total is above zero.
 */
#include "service/private_folders.h"

#include <system_error>

#include <spdlog/spdlog.h>

#include "database/private_files.h"
#include "service/data_directory_lock.h"
#include "service/identity_io.h"

namespace kalvex::service {

namespace fs = std::filesystem;

namespace {

// The folder itself and the files directly in it; links and anything below are left alone.
size_t tightenFolder(const fs::path& folder) {
  size_t changed = database::tightenIfOwned(folder, database::PathKind::kFolder) ? 1 : 0;
  std::error_code ec;
  // symlink_status does not follow links, so a link in place of the folder is never listed; if the
  // check fails, only the folder's own result counts.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return changed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    if (database::tightenIfOwned(it->path(), database::PathKind::kFile)) ++changed;
  }
  return changed;
}

}  // namespace

void tightenPrivateFiles(const fs::path& support, const fs::path& data) {
  size_t changed = tightenFolder(support) + tightenFolder(support / "logs") +
                   tightenFolder(identityFile(data, "os").parent_path());
  if (database::tightenIfOwned(data / DataDirectoryLock::kFileName, database::PathKind::kFile)) ++changed;
  if (changed > 0) spdlog::info("Took group and other permissions off {} files and folders of the service", changed);
}

}  // namespace kalvex::service

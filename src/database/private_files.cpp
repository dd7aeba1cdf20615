#include "database/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace kalvex::database {

namespace fs = std::filesystem;

void makePrivateDirectories(const fs::path& directory) {
  std::vector<fs::path> missing;
  for (fs::path p = directory; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec)) || p == p.parent_path()) break;
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "Cannot create " + it->string());
    }
  }
  tightenIfOwned(directory, kPrivateDirectoryMode);
}

bool tightenIfOwned(const fs::path& path, unsigned mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 07777) == mode) return false;
  // lstat said it is not a link; chmod on the same name within microseconds is as good as it
  // gets without an open descriptor, and only ever narrows permissions.
  return ::chmod(path.c_str(), mode) == 0;
}

}  // namespace kalvex::database

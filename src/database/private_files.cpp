#include "database/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace kalvex::database {

namespace fs = std::filesystem;

namespace {

bool isKind(const struct stat& st, PathKind kind) {
  return kind == PathKind::kFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

std::string modeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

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
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) throw std::runtime_error(directory.string() + " is not a folder");
  tightenIfOwned(directory, PathKind::kFolder);
}

bool tightenIfOwned(const fs::path& path, PathKind kind) {
  // Opened without following a link, then checked and changed through the descriptor: what is
  // changed is what was checked, even if the name is swapped meanwhile. O_NONBLOCK: a FIFO
  // put there does not hold the open.
  const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (kind == PathKind::kFolder ? O_DIRECTORY : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;  // missing, a link, not a folder, or not readable by its owner
  bool changed = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && isKind(st, kind)) {
    const mode_t mode = st.st_mode & 07777;
    const mode_t narrowed = mode & ~static_cast<mode_t>(077);
    changed = narrowed != mode && ::fchmod(fd, narrowed) == 0;
  }
  ::close(fd);
  return changed;
}

void requireWritable(const fs::path& path, PathKind kind) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || !isKind(st, kind)) return;
  if ((st.st_mode & S_IWUSR) != 0) return;
  const std::string what = kind == PathKind::kFolder ? "The folder " : "The file ";
  throw ReadOnlyError(what + path.string() + " is read-only (mode " + modeText(st.st_mode) +
                      "), and Kalvex OS keeps its snippets there. Nothing was changed. Give it back its owner's " +
                      "write permission (chmod u+w '" + path.string() + "') and start Kalvex OS again.");
}

}  // namespace kalvex::database

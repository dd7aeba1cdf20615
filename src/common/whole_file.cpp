/*
 * Replaces a file whole through a temporary file beside it, and reads a regular file whole without
 * following a link. TemporaryFile ties a descriptor to a temporary name. Any throw before keep()
 * lets its destructor close and unlink, so the target is untouched. Writing runs in this order:
 * write, set the mode, fsync, close, rename, keep, then sync the folder.
 */
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kalvex {
namespace {

// The default errno is read as the call starts, before building the message can change it.
std::system_error fileError(const std::string& what, const std::filesystem::path& path, int error = errno) {
  return std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Closes the descriptor and, unless released, removes the temporary file it belongs to.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  int closeNow() {
    const int result = close(fd_);
    fd_ = -1;
    return result;
  }
  // After the rename the temporary name is gone, so the destructor must no longer unlink it.
  void keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

void syncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; a folder that cannot be opened only loses durability
  fsync(fd);
  close(fd);
}

}  // namespace

void writeFileWhole(const std::filesystem::path& path, std::string_view content, mode_t mode) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (!std::filesystem::exists(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::system_error(error, "Cannot make the folder " + folder.string());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // The same folder keeps the rename on one file system. mkostemp rewrites the six X in place, so
  // `pattern` then holds the real name.
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw fileError("Cannot create a temporary file for", path);
  TemporaryFile temporary(fd, pattern);

  for (size_t written = 0; written < content.size();) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) throw fileError("Cannot write", path);
    written += static_cast<size_t>(n);
  }
  if (fchmod(fd, mode) != 0) throw fileError("Cannot set the mode of", path);
  // The data reaches the disk before the name is switched over to it.
  if (fsync(fd) != 0) throw fileError("Cannot sync", path);
  if (temporary.closeNow() != 0) throw fileError("Cannot close", path);
  if (rename(pattern.c_str(), path.c_str()) != 0) throw fileError("Cannot replace", path);
  temporary.keep();
  syncFolder(folder);
}

std::optional<std::string> readFileNoFollow(const std::filesystem::path& path, size_t limit) {
  // O_NOFOLLOW makes a link fail with ELOOP. O_NONBLOCK keeps a FIFO from blocking the open, and
  // S_ISREG then rejects it.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw fileError("Refusing to follow the link", path);
    throw fileError("Cannot open", path);
  }
  TemporaryFile closer(fd, "");
  struct stat info {};
  if (fstat(fd, &info) != 0) throw fileError("Cannot read", path);
  if (!S_ISREG(info.st_mode)) throw fileError("Not a regular file:", path, EINVAL);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fileError("Cannot read", path);
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
    // Checked after each chunk: exactly `limit` bytes pass and one more fails, so memory stays
    // under `limit` plus one buffer.
    if (content.size() > limit) throw fileError("File too large:", path, EFBIG);
  }
  return content;
}

}  // namespace kalvex

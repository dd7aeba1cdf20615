#include "service/data_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "database/private_files.h"

namespace kalvex::service {

namespace {

std::optional<long> readPid(int fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  long pid = std::strtol(buffer, &end, 10);
  if (end == buffer || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

DataDirectoryLock::DataDirectoryLock(const std::filesystem::path& dataDirectory)
    : file_(dataDirectory / kFileName) {
  // A data folder its user made read-only stops the start with a message saying so.
  database::requireWritable(dataDirectory, database::PathKind::kFolder);
  // No link is followed: a planted link must not make us truncate someone else's file.
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Cannot open the lock file " + file_.string());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const auto pid = readPid(fd_);
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) {
      throw std::system_error(error, std::generic_category(), "Cannot lock " + file_.string());
    }
    std::string message = "Kalvex OS is already running for the data directory " + dataDirectory.string();
    if (pid) message += " (process " + std::to_string(*pid) + ")";
    throw DataDirectoryBusyError(message, pid);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds without the id; only the second process's message is poorer.
  }
}

DataDirectoryLock::~DataDirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kalvex::service

// One service process per data directory: an exclusive lock on a file in the data directory,
// held for the life of the process and taken before the store opens. Two processes writing one
// store would each acknowledge saves that the other then overwrites.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace kalvex::service {

// The lock is held by another process; its text names that process when it is known.
class DataDirectoryBusyError : public std::runtime_error {
 public:
  DataDirectoryBusyError(const std::string& message, std::optional<long> pid)
      : std::runtime_error(message), pid_(pid) {}
  std::optional<long> pid() const { return pid_; }

 private:
  std::optional<long> pid_;
};

class DataDirectoryLock {
 public:
  static constexpr const char* kFileName = ".kalvex-os.lock";

  // Takes the lock or throws: DataDirectoryBusyError when another process holds it,
  // database::ReadOnlyError when the user made the data folder read-only, another error when
  // the file cannot be opened. The lock file keeps the holder's process id.
  explicit DataDirectoryLock(const std::filesystem::path& dataDirectory);
  DataDirectoryLock(const DataDirectoryLock&) = delete;
  DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;
  ~DataDirectoryLock();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace kalvex::service

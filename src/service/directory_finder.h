// Where the service keeps its files: the data directory (database, content files, identity
// files) and the support directory (log files).
//
// Each directory is looked up, created and verified once, by its first reader; later readers get
// the kept result, a failure included. Safe to read from any thread (the log writer reads the
// support directory from its own).
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kalvex::service {

class DirectoryFinder {
 public:
  // Reads one environment variable; absent when unset.
  using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

  // The process-wide finder over the process environment.
  static DirectoryFinder& instance();

  explicit DirectoryFinder(EnvLookup env);

  // Documents + "/com.kalvex.os/production", else Application Support + "/production".
  const std::filesystem::path& data();
  // Application Support + "/production", else Temporary + "/com.kalvex.os/production".
  const std::filesystem::path& support();

  static std::string postfix();
  static std::string supportPostfix();

  // Probes `directory` with a ".verification" file; logs what fails and returns it anyway.
  static std::filesystem::path ensure(const std::filesystem::path& directory);

  // The platform's standard directories (throw when they cannot be found).
  std::filesystem::path documents() const;
  std::filesystem::path applicationSupport() const;
  std::filesystem::path temporary() const;

 private:
  struct Kept {
    std::once_flag once;
    std::filesystem::path path;
    std::exception_ptr failure;
  };
  // `userData`: a folder its user made read-only fails the find (database::ReadOnlyError).
  const std::filesystem::path& find(Kept& kept, const std::function<std::filesystem::path()>& first,
                                    const std::function<std::filesystem::path()>& fallback, bool userData);
  std::filesystem::path absoluteVariable(const char* name) const;
  std::filesystem::path home() const;

  EnvLookup env_;
  Kept data_;
  Kept support_;
};

}  // namespace kalvex::service

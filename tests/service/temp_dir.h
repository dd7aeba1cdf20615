// A fresh directory under the system's temporary directory, removed with the object.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace kalvex::service::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    // Joining two random draws into the name makes a clash between tests running at once unlikely.
    path_ = std::filesystem::temp_directory_path() /
            ("kalvex-service-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first so that a directory a test made unreadable or
    // read-only can still be removed; failures go into the ignored error code instead of throwing
    // from the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kalvex::service::testing

// A fresh folder under the system's temporary folder, removed with its content at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace kalvex::storage::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kalvex-facades-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_ / "Kalvex" / "Formats");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kalvex::storage::testing

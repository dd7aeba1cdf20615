// The content files one creation writes: deleted again, with what the format cache keeps of
// them, unless the creation completes, so that a failed creation leaves no file behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kalvex::server {

class WrittenFiles {
 public:
  explicit WrittenFiles(std::string dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}
  ~WrittenFiles();
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;

  // The format's compressed content under a new name that no row names until the commit:
  // written directly, at the store's pace (writeNewFile); `synced`, on the disk before this
  // returns (writeWholeFile).
  void write(const std::string& formatId, std::span<const uint8_t> compressed, bool synced);
  // The creation completed: the files stay.
  void keep() { kept_ = true; }

 private:
  std::string dataDirectory_;
  std::vector<std::string> ids_;
  bool kept_ = false;
};

}  // namespace kalvex::server

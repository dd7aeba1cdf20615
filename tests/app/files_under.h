// What a run of the program left in a scratch folder.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace kalvex::service::testing {

// Everything under `root`, as paths relative to it.
inline std::set<std::string> filesUnder(const std::filesystem::path& root) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    out.insert(std::filesystem::relative(entry.path(), root).string());
  }
  return out;
}

}  // namespace kalvex::service::testing

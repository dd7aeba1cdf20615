#include "service/identity_io.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/whole_file.h"
#include "database/private_files.h"

namespace kalvex::service {

namespace fs = std::filesystem;

bool isSafeFileNameSegment(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

fs::path identityFile(const fs::path& data, std::string_view name) {
  if (!isSafeFileNameSegment(name)) {
    throw std::invalid_argument("Not a safe identity name: \"" + std::string(name) + "\"");
  }
  return fs::path(data.string() + "/Kalvex/.identity/." + std::string(name));
}

std::string identifierOf(std::string_view content) {
  return std::string(content.substr(0, content.find('+')));
}

namespace {

// The identifier kept in `file`, or nothing when the file cannot be read or names no identifier
// (empty, or starting with "+").
std::optional<std::string> readIdentity(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string id = identifierOf(content.str());
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::string readOrCreateIdentity(const fs::path& file, const std::string& id,
                                 const std::optional<std::string>& secondary) {
  if (fs::exists(file)) {
    if (auto kept = readIdentity(file)) return *kept;
    // An empty or unreadable file would give every run the same empty identifier (or none): it
    // is replaced below, like a missing one.
  }
  // Written whole and private: a crash never leaves half an identity, and others cannot read it.
  database::makePrivateDirectories(file.parent_path());
  writeFileWhole(file, id + '+' + secondary.value_or("unknown"), database::kPrivateFileMode);
  return id;
}

}  // namespace kalvex::service

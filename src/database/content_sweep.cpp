/*
 * Removes leftover content files from the formats folder and narrows the mode of those that stay.
 * The folder is listed first and the format ids are read afterwards, so a row committed between
 * the two keeps its file. Each listed file is then either removed, when it is a partial file or
 * its id has no row, or passed to tightenIfOwned. Files held by the caller's WrittenPaths are
 * skipped, and so is every file after a stop request.
 */
#include "database/content_sweep.h"

#include <string>
#include <unordered_set>
#include <vector>

#include <spdlog/spdlog.h>

#include "database/private_files.h"

namespace kalvex::database {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kContentSuffix = ".trovel";
constexpr std::string_view kPartialSuffix = ".partial";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

ContentSweep sweepContentFiles(Connection& connection, const fs::path& formatsDirectory, const WrittenPaths* written,
                               std::stop_token stop) {
  ContentSweep sweep;
  std::error_code ec;
  // A missing folder, or one that is itself a symlink (symlink_status does not follow it), gives
  // an empty sweep.
  if (!fs::is_directory(fs::symlink_status(formatsDirectory, ec))) return sweep;
  struct Found {
    fs::path path;
    std::string id;  // empty for an unfinished file
  };
  std::vector<Found> found;
  for (auto it = fs::directory_iterator(formatsDirectory, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    if (endsWith(name, kPartialSuffix)) {
      found.push_back(Found{it->path(), {}});
    } else if (endsWith(name, kContentSuffix)) {
      // "abc.trovel" gives the id "abc".
      found.push_back(Found{it->path(), name.substr(0, name.size() - kContentSuffix.size())});
    }
    // Anything else is not ours to judge.
  }
  std::unordered_set<std::string> ids;
  for (const auto& row : connection.select("SELECT id FROM moor_formats;")) ids.insert(row.text("id").value_or(""));
  for (const auto& file : found) {
    if (stop.stop_requested()) break;
    if (written && written->contains(file.path)) continue;
    const bool orphan = file.id.empty() || !ids.contains(file.id);
    if (orphan) {
      std::error_code removeError;
      // A file that is already gone gives false with no error, so it is neither counted nor warned
      // about.
      if (fs::remove(file.path, removeError)) {
        ++sweep.removed;
      } else if (removeError) {
        spdlog::warn("Could not remove the leftover content file {}: {}", file.path.string(), removeError.message());
      }
    } else if (tightenIfOwned(file.path, PathKind::kFile)) {
      ++sweep.tightened;
    }
  }
  // A listing error ends the listing early, but the files found before it were still swept.
  if (ec) spdlog::warn("Could not list the content files in {}: {}", formatsDirectory.string(), ec.message());
  if (sweep.removed > 0) spdlog::info("Removed {} leftover content files without a format", sweep.removed);
  if (sweep.tightened > 0) spdlog::info("Took group and other permissions off {} content files", sweep.tightened);
  return sweep;
}

}  // namespace kalvex::database

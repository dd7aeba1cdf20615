/*
 * Maps each stored application's legacy name and platform to wire names. Every decision is made
 * while reading, so an unknown name or companion platform throws before any row is updated. Rows
 * already named JETBRAINS or KALVEX_FOR_DEVELOPERS are left as they are, and the collected changes
 * are written in one transaction.
 */
#include "database/migrations/migration_13.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "common/console_line.h"
#include "database/migrations/application_names.h"

namespace kalvex::database {

namespace {

struct Change {
  std::string name;
  std::string platform;
};

// The message used both for a refused companion platform and for a logged JetBrains platform.
std::string missedCase(const std::string& name, const std::string& platform) {
  return "** Missed a Case Please report this ** name: " + name + " platform: " + platform;
}

// Companion application platforms; anything else is refused.
std::string companionPlatform(const std::string& name, const std::string& platform) {
  // Both spellings are accepted: "windows" gives "WINDOWS", while "linux" throws.
  if (platform == "WINDOWS" || platform == "windows") return "WINDOWS";
  if (platform == "MACOS" || platform == "macos") return "MACOS";
  throw std::runtime_error(missedCase(name, platform));
}

// JetBrains platforms; anything else is logged and stored as UNKNOWN.
std::string jetbrainsPlatform(const std::string& name, const std::string& platform) {
  // An unlisted JetBrains platform, such as "freebsd", is printed and stored as UNKNOWN instead of
  // stopping the upgrade.
  if (platform == "Mac OS X" || platform == "macOS") return "MACOS";
  if (platform == "windows") return "WINDOWS";
  if (platform == "linux") return "LINUX";
  printLine(missedCase(name, platform));
  return "UNKNOWN";
}

std::optional<Change> decide(const std::string& name, const std::string& platform) {
  // Sublime is set to MACOS whatever platform was stored.
  if (name == "Sublime Text Plugin User") return Change{"SUBLIME", "MACOS"};
  if (name == "chrome_plugin") return Change{"GOOGLE_CHROME_EXTENSION_MV2", "WEB"};
  // The first name is matched with its trailing space, as it was stored; the spelling without the
  // space falls to the unchanged case below.
  if (name == "KALVEX_FOR_DEVELOPERS " || name == "KALVEX_FOR_X") {
    return Change{"KALVEX_FOR_DEVELOPERS", companionPlatform(name, platform)};
  }
  if (name == "JetBrains Plugin" || name == "Jetbrains Plugin") return Change{"JETBRAINS", jetbrainsPlatform(name, platform)};
  if (name == "UE") return Change{"ULTRA_EDIT", "WINDOWS"};
  // Names already in wire form need no change, and their platforms are kept.
  if (name == "KALVEX_FOR_DEVELOPERS" || name == "JETBRAINS") return std::nullopt;
  throw std::runtime_error("** IMPORT REPORT THIS ** Missed a case in migration 13 name: " + name +
                           " platform: " + platform);
}

}  // namespace

void Migration13::run() {
  std::vector<std::pair<std::string, Change>> changes;
  for (const auto& row : allApplicationRows(m_)) {
    auto id = row.text("id"), name = row.text("name"), platform = row.text("platform");
    // Rows lacking an id, name or platform are skipped without being checked.
    if (!id || !name || !platform) continue;
    if (auto change = decide(*name, *platform)) changes.emplace_back(*id, *change);
  }
  m_.db.transaction([&] {
    for (const auto& [id, c] : changes) {
      m_.sql().execute("UPDATE moor_applications SET name = ?, platform = ? WHERE id = ?;", {c.name, c.platform, id});
    }
  });
}

}  // namespace kalvex::database

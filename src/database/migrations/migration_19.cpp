/*
 * Merges applications that share a name. The first row read for each name is kept and gets an
 * identity file holding "<id>+<machine name>". Later rows are duplicates: their formats are
 * repointed to the kept id and the duplicates are deleted. Both tables are read up front, and
 * files are written in the first pass, outside the transaction.
 */
#include "database/migrations/migration_19.h"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "common/console_line.h"
#include "database/content_files.h"

namespace kalvex::database {

void Migration19::run() {
  auto applications = m_.sql().select("SELECT * FROM moor_applications");
  auto formats = m_.sql().select("SELECT * FROM moor_formats");

  std::map<std::string, std::string> keptByName;
  std::vector<std::pair<std::string, std::string>> duplicates;  // duplicate id, kept id
  for (const auto& row : applications) {
    auto id = row.text("id"), name = row.text("name");
    if (!id || !name) continue;
    // The first row wins, in the order the select returned them. With rows a1 and a2 both named
    // VS_CODE, a1 is kept and (a2, a1) is recorded.
    auto kept = keptByName.find(*name);
    if (kept != keptByName.end()) {
      duplicates.emplace_back(*id, kept->second);
      continue;
    }
    keptByName.emplace(*name, *id);
    std::filesystem::path file = m_.identityFile(*name);
    // Creates the identity directory if it is missing, before the file is written.
    std::filesystem::create_directories(file.parent_path());
    printLine("writing identity file. " + *id);
    writeWholeFile(file, *id + "+" + m_.db.machineName());
  }

  std::vector<std::pair<std::string, std::string>> moved;  // format id, kept application id
  for (const auto& row : formats) {
    auto id = row.text("id"), application = row.text("application");
    if (!id || !application) continue;
    // A linear scan over the duplicates; a format pointing at a kept or unknown application is not
    // moved.
    for (const auto& [duplicate, kept] : duplicates) {
      if (duplicate == *application) {
        moved.emplace_back(*id, kept);
        break;
      }
    }
  }

  m_.db.transaction([&] {
    for (const auto& [duplicate, kept] : duplicates) m_.db.deleteApplication(m_.db.getApplication(duplicate));
    for (const auto& [format, kept] : moved) {
      MoorFormat row = m_.db.getFormat(format);
      row.application = kept;
      m_.db.updateFormat(row);
    }
  });
}

}  // namespace kalvex::database

/*
 * Renames three legacy application names to their new wire names by id, through the shared rename
 * helper.
 */
#include "database/migrations/migration_17.h"

#include "database/migrations/application_names.h"

namespace kalvex::database {

void Migration17::run() {
  NameChanges changes;
  for (const auto& row : allApplicationRows(m_)) {
    auto id = row.text("id"), name = row.text("name");
    if (!id || !name) continue;
    // A name equals at most one of these three, so each row is listed at most once.
    if (*name == "CHROME_EXTENSION_MV2") changes.emplace_back(*id, "GOOGLE_CHROME_EXTENSION_MV2");
    if (*name == "CHROME_EXTENSION_MV3") changes.emplace_back(*id, "GOOGLE_CHROME_EXTENSION_MV3");
    if (*name == "VSCODE") changes.emplace_back(*id, "VS_CODE");
  }
  renameApplications(m_, changes);
}

}  // namespace kalvex::database

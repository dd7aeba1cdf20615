/*
 * Renames rows still named KALVEX_FOR_X to KALVEX_FOR_DEVELOPERS, leaving rows without an id or
 * name untouched.
 */
#include "database/migrations/migration_18.h"

#include "database/migrations/application_names.h"

namespace kalvex::database {

void Migration18::run() {
  NameChanges changes;
  for (const auto& row : allApplicationRows(m_)) {
    auto id = row.text("id"), name = row.text("name");
    if (id && name && *name == "KALVEX_FOR_X") changes.emplace_back(*id, "KALVEX_FOR_DEVELOPERS");
  }
  renameApplications(m_, changes);
}

}  // namespace kalvex::database

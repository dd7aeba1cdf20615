/*
 * Application rows are read whole and renamed by id, for the migrations that only change names.
 */
#include "database/migrations/application_names.h"

namespace kalvex::database {

std::vector<RawRow> allApplicationRows(MigrationContext& m) { return m.sql().select("SELECT * FROM moor_applications"); }

void renameApplications(MigrationContext& m, const NameChanges& changes) {
  // Every update runs inside this one transaction; an id that no row has updates nothing.
  m.db.transaction([&] {
    for (const auto& [id, name] : changes) {
      m.sql().execute("UPDATE moor_applications SET name = ? WHERE id = ?;", {name, id});
    }
  });
}

}  // namespace kalvex::database

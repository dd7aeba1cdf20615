/*
 * Sets onboarded to 0 on every application row with an id, collecting the ids first and updating
 * them in one transaction.
 */
#include "database/migrations/migration_21.h"

#include "database/migrations/application_names.h"

namespace kalvex::database {

void Migration21::run() {
  std::vector<std::string> ids;
  for (const auto& row : allApplicationRows(m_)) {
    if (auto id = row.text("id")) ids.push_back(*id);
  }
  m_.db.transaction([&] {
    for (const auto& id : ids) m_.sql().execute("UPDATE moor_applications SET onboarded = ? WHERE id = ?;", {int64_t{0}, id});
  });
}

}  // namespace kalvex::database

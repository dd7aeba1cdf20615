/*
 * Gives every application row with an id the OPEN privacy. Rows are read before the column is
 * added, then updated in one transaction.
 */
#include "database/migrations/migration_30.h"

#include <vector>

#include "core/model/privacy_enum.h"

namespace kalvex::database {

void Migration30::run() {
  auto rows = m_.sql().select("SELECT * FROM moor_applications");
  m_.schema.addColumnQuietly<MoorApplication>("privacy");
  std::string open = PrivacyConverter::mapToSql(core::PrivacyEnum::OPEN);
  m_.db.transaction([&] {
    for (const auto& row : rows) {
      if (auto id = row.text("id")) {
        m_.sql().execute("UPDATE moor_applications SET privacy = ? WHERE id = ?;", {open, *id});
      }
    }
  });
}

}  // namespace kalvex::database

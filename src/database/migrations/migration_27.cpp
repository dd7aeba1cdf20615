/*
 * Gives every asset with an id the MANUAL mechanism. Ids are read before the column is added, then
 * each row is set in one transaction.
 */
#include "database/migrations/migration_27.h"

#include <vector>

#include "core/model/mechanism_enum.h"

namespace kalvex::database {

void Migration27::run() {
  std::vector<std::string> ids;
  for (const auto& row : m_.sql().select("SELECT * FROM moor_assets")) {
    if (auto id = row.text("id")) ids.push_back(*id);
  }
  m_.schema.addColumnQuietly<MoorAsset>("mechanism");
  // The SQL form of MANUAL, as the converter stores it.
  std::string manual = MechanismConverter::mapToSql(core::MechanismEnum::MANUAL);
  m_.db.transaction([&] {
    for (const auto& id : ids) m_.sql().execute("UPDATE moor_assets SET mechanism = ? WHERE id = ?;", {manual, id});
  });
}

}  // namespace kalvex::database

/*
 * Gives each asset an interacted time copied from its stored updated value, or from created when
 * updated is NULL. It also creates the website and tag tables. Values are read before the column
 * is added.
 */
#include "database/migrations/migration_29.h"

#include <vector>

namespace kalvex::database {

namespace {

struct Change {
  std::string asset;
  SqlValue interacted;  // the stored seconds of `updated`, else of `created`, else NULL
};

}  // namespace

void Migration29::run() {
  std::vector<Change> changes;
  for (const auto& row : m_.sql().select("SELECT * FROM moor_assets")) {
    auto id = row.text("id");
    if (!id) continue;
    SqlValue when = row["updated"];
    // For updated NULL and created 1700, interacted is 1700; if both are NULL, interacted stays
    // NULL.
    if (isNull(when)) when = row["created"];
    changes.push_back(Change{*id, when});
  }
  m_.schema.addColumnQuietly<MoorAsset>("interacted");
  m_.schema.createTable<MoorWebsite>();
  m_.schema.createTable<MoorTag>();
  m_.db.transaction([&] {
    for (const auto& c : changes) {
      m_.sql().execute("UPDATE moor_assets SET interacted = ? WHERE id = ?;", {c.interacted, c.asset});
    }
  });
}

}  // namespace kalvex::database

/*
 * Names the twelve row types a packaged record is built from and applies each operation to all of
 * them. RowTypes expands the type pack into three things: the table name list, a fold that reads
 * each table whole in order, and one readWholeTogether call. SourceRows forwards to that single
 * instantiation.
 */
#include "facades/package/source_rows.h"

namespace kalvex::storage {

namespace {

template <class... R>
struct RowTypes {
  static std::vector<std::string_view> names() { return {R::kTableName...}; }
  // The comma fold calls readWhole once per type, left to right.
  static void readWhole(database::Database& db) { (db.readWhole<R>(), ...); }
  static std::unique_ptr<database::TableReadCache> readTogether(const database::Database& db,
                                                                database::SideReaders::View& view) {
    return db.readWholeTogether<R...>(view);
  }
};
using Tables = RowTypes<database::MoorAsset, database::MoorFormat, database::MoorFragment, database::MoorFile,
                        database::MoorAnalysis, database::MoorCodeAnalysis, database::MoorImageAnalysis,
                        database::MoorOcrAnalysis, database::MoorApplication, database::MoorTag,
                        database::MoorWebsite, database::MoorShare>;

}  // namespace

const std::vector<std::string_view>& SourceRows::tableNames() {
  // Built once, on the first call.
  static const std::vector<std::string_view> tables = Tables::names();
  return tables;
}

void SourceRows::readWhole(database::Database& db) { Tables::readWhole(db); }

std::unique_ptr<database::TableReadCache> SourceRows::readTogether(const database::Database& db,
                                                                   database::SideReaders::View& view) {
  return Tables::readTogether(db, view);
}

}  // namespace kalvex::storage

#include "database/lookup_indexes.h"

#include <initializer_list>
#include <stdexcept>

#include "database/row.h"
#include "database/schema.h"
#include "database/transaction.h"

namespace kalvex::database {
namespace {

// An index on columns of R; a column the table does not declare is a programming error.
template <RowType R>
LookupIndex lookupIndex(std::initializer_list<std::string_view> columns, std::string_view where = {},
                        std::string_view whereName = {}) {
  LookupIndex out{.name = {}, .table = R::kTableName, .columns = columns, .where = where};
  out.name.append(R::kTableName).append("_by");
  for (std::string_view column : columns) {
    if (!hasColumn<R>(column)) {
      throw std::logic_error("No column " + std::string(column) + " in " + std::string(R::kTableName));
    }
    out.name.append("_").append(column);
  }
  if (!where.empty()) out.name.append("_where_").append(whereName);
  return out;
}

}  // namespace

const std::vector<LookupIndex>& lookupIndexes() {
  // The columns of the accessors getAssetFormats, getAssetTags, getAssetWebsites,
  // getFormatTags, getFormatWebsites and applicationExists, and the assets by creation time
  // (the newest code asset of the language prior).
  static const std::vector<LookupIndex> indexes{
      lookupIndex<MoorAsset>({"created"}),
      lookupIndex<MoorFormat>({"asset"}),    lookupIndex<MoorTag>({"asset"}),
      lookupIndex<MoorTag>({"format"}),      lookupIndex<MoorWebsite>({"asset"}),
      lookupIndex<MoorWebsite>({"format"}),  lookupIndex<MoorApplication>({"name", "platform"}),
      lookupIndex<MoorFormat>({"analysis"}, kImageFormats, "image"),
      lookupIndex<MoorImageAnalysis>({"analysis"}),
  };
  return indexes;
}

std::string createIndexSql(const LookupIndex& index) {
  std::string columns;
  for (std::string_view column : index.columns) columns += (columns.empty() ? "" : ", ") + std::string(column);
  std::string where;
  if (!index.where.empty()) where = " WHERE " + std::string(index.where);
  return "CREATE INDEX IF NOT EXISTS " + index.name + " ON " + std::string(index.table) + " (" + columns + ")" + where +
         ";";
}

void createLookupIndexes(Connection& connection) {
  Transaction t(connection);
  for (const auto& index : lookupIndexes()) {
    // A store whose file lacks a table still opens as before; its lookups on that table fail
    // as they always did.
    const bool hasTable =
        !connection.select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?;", {std::string(index.table)})
             .empty();
    if (hasTable) connection.execute(createIndexSql(index));
  }
  t.commit();
}

}  // namespace kalvex::database

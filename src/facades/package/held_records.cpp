/*
 * Reads a list's held records through a side reader. view sizes a packaging view by the table's
 * row count, read runs the list's query on that view, and assetsOf names each asset once.
 */
#include "facades/package/held_records.h"

#include <unordered_set>
#include <variant>

#include "database/statement.h"
#include "facades/package/packaged_texts.h"

namespace kalvex::storage {

std::unique_ptr<database::SideReaders::View> HeldRecords::view() const {
  // One connection: the records are read by one query.
  return packagingView(db_, db_.rowCount(list_.table), 1);
}

std::optional<std::vector<HeldRecord>> HeldRecords::read(database::SideReaders::View& view) const {
  std::vector<HeldRecord> records;
  database::Statement statement = view.reader(0).prepare(list_.sql);
  while (statement.step()) {
    const database::SqlValue id = statement.column(0), asset = statement.column(1), held = statement.column(2);
    // A single row that its asset's text does not hold, or a null or non-integer flag, drops the
    // whole list, not just that row.
    if (!std::holds_alternative<int64_t>(held) || std::get<int64_t>(held) == 0) return std::nullopt;
    if (!std::holds_alternative<std::string>(id) || !std::holds_alternative<std::string>(asset)) return std::nullopt;
    records.push_back(HeldRecord{.id = std::get<std::string>(id), .asset = std::get<std::string>(asset)});
  }
  return records;
}

std::vector<std::string> assetsOf(const std::vector<HeldRecord>& records) {
  std::vector<std::string> assets;
  std::unordered_set<std::string_view> seen;
  for (const auto& record : records) {
    // The set's views point into the records' strings, which outlive it.
    if (seen.insert(record.asset).second) assets.push_back(record.asset);
  }
  return assets;
}

}  // namespace kalvex::storage

// The rows of selects that one stretch of work repeats (a creation reads back the rows it has just
// written, and packaging an asset reads its format, analysis and application rows again and again
// for each record that embeds them). While a Database::ReadMemo is open, a select's rows are kept
// under its table and tests, and the same select is answered from them as long as the table's
// version (ChangeTracker::version) is the one they were read at: any row written to that table,
// and any rollback of one, sends the next select to SQLite again.
//
// A row of a table keyed by a text id is also kept under its id (every table's primary key), so
// that reading a format by id after reading its asset's formats costs no second read.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/eq.h"
#include "database/row.h"

namespace kalvex::database {

class SelectMemo {
 public:
  // The key of a select of `table` by `tests`: the columns and the values with their kinds.
  static std::string key(std::string_view table, const std::vector<Eq>& tests);

  // The rows kept under `key`, when they were read at `version`; else nothing.
  template <RowType R>
  const std::vector<R>* find(const std::string& key, uint64_t version) const {
    auto found = entries_.find(key);
    if (found == entries_.end() || found->second.version != version) return nullptr;
    return static_cast<const std::vector<R>*>(found->second.rows.get());
  }

  // Keeps the rows a select gave under its key, read at `version`, and each row under its id.
  template <RowType R>
  void keep(std::string key, uint64_t version, const std::vector<R>& rows) {
    if constexpr (requires(const R& r) {
                    { r.id } -> std::convertible_to<const std::string&>;
                  }) {
      for (const R& row : rows) {
        std::string byId = SelectMemo::key(R::kTableName, {Eq{"id", row.id}});
        if (byId != key) put(std::move(byId), version, std::vector<R>{row});
      }
    }
    put(std::move(key), version, rows);
  }

 private:
  template <RowType R>
  void put(std::string key, uint64_t version, std::vector<R> rows) {
    entries_.insert_or_assign(std::move(key), Entry{version, std::make_shared<const std::vector<R>>(std::move(rows))});
  }

  struct Entry {
    uint64_t version = 0;
    std::shared_ptr<const void> rows;  // std::vector<R> of the key's table
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kalvex::database

// Whole tables read once for a pass that reads many rows of few tables (packaging the whole
// asset collection): while a pass is open, a select of a table by no column or by one text
// column is answered from one read of that table, in the order SQLite gives (rowid order,
// which is also the order of a lookup through an index on the column). Any row change ends
// the pass's tables, so nothing stale is ever answered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/row.h"
#include "database/sql_value.h"

namespace kalvex::database {

class TableReadCache {
 public:
  struct Table {
    virtual ~Table() = default;
  };

  template <RowType R>
  struct Rows : Table {
    std::vector<R> rows;
    std::vector<std::vector<SqlValue>> stored;  // each row's stored values, in column order
    // Column position -> text value -> row positions; built on the first lookup by the column.
    std::unordered_map<size_t, std::unordered_map<std::string, std::vector<size_t>>> byColumn;

    // The rows whose column `position` holds the text `value`.
    std::vector<R> matching(size_t position, const std::string& value) {
      auto [index, made] = byColumn.try_emplace(position);
      if (made) {
        for (size_t i = 0; i < stored.size(); ++i) {
          if (const auto* text = std::get_if<std::string>(&stored[i][position])) index->second[*text].push_back(i);
        }
      }
      std::vector<R> out;
      auto found = index->second.find(value);
      if (found == index->second.end()) return out;
      out.reserve(found->second.size());
      for (size_t i : found->second) out.push_back(rows[i]);
      return out;
    }
  };

  template <RowType R>
  Rows<R>* find() {
    auto found = tables_.find(R::kTableName);
    return found == tables_.end() ? nullptr : static_cast<Rows<R>*>(found->second.get());
  }
  template <RowType R>
  Rows<R>& add(std::unique_ptr<Rows<R>> rows) {
    auto& slot = tables_[R::kTableName];
    slot = std::move(rows);
    return static_cast<Rows<R>&>(*slot);
  }
  void clear() { tables_.clear(); }

 private:
  std::map<std::string_view, std::unique_ptr<Table>> tables_;
};

}  // namespace kalvex::database

// One result row of a raw select: column names and values in result order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/sql_value.h"

namespace kalvex::database {

class RawRow {
 public:
  void add(std::string name, SqlValue value) { cells_.emplace_back(std::move(name), std::move(value)); }

  // The value under a column name; NULL when the row has no such column.
  const SqlValue& operator[](std::string_view name) const {
    static const SqlValue kNull;
    for (const auto& [n, v] : cells_) {
      if (n == name) return v;
    }
    return kNull;
  }
  bool has(std::string_view name) const {
    for (const auto& c : cells_) {
      if (c.first == name) return true;
    }
    return false;
  }
  // A column read as text that may be null: NULL gives no value, other values their text form.
  std::optional<std::string> text(std::string_view name) const {
    const SqlValue& v = (*this)[name];
    if (isNull(v)) return std::nullopt;
    return sqlText(v);
  }
  const std::vector<std::pair<std::string, SqlValue>>& cells() const { return cells_; }

 private:
  std::vector<std::pair<std::string, SqlValue>> cells_;
};

}  // namespace kalvex::database

// One value bound to or read from an SQLite statement.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kalvex::database {

using Blob = std::vector<uint8_t>;

// NULL, INTEGER, REAL, TEXT or BLOB, as SQLite stores them.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, Blob>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// A stored value in text form, as SQLite's own conversion gives it ("" for NULL).
std::string sqlText(const SqlValue& v);

}  // namespace kalvex::database

// Generic operations of every row struct, driven by its column table (column.h): the table
// definition, the bound column values, reading a result row, the JSON map, the text form,
// equality and hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "database/column.h"
#include "database/secret_box.h"
#include "database/statement.h"

namespace kalvex::database {

inline constexpr std::string_view kSecretMask = "********";

// "CREATE TABLE IF NOT EXISTS <name> (<columns>, PRIMARY KEY (id));". The name is the table's
// own unless an alias is given (the rebuild's temporary copy).
template <RowType R>
std::string createTableSql(std::string_view name = R::kTableName) {
  std::string out = "CREATE TABLE IF NOT EXISTS " + std::string(name) + " (";
  forEachColumn<R>([&](const auto& c) { out += c.definition() + ", "; });
  return out + "PRIMARY KEY (id));";
}

// The definition of one column by SQL name, for adding it to an older table.
template <RowType R>
std::string columnDefinition(std::string_view sqlName) {
  std::string out;
  forEachColumn<R>([&](const auto& c) {
    if (c.sqlName == sqlName) out = c.definition();
  });
  if (out.empty()) throw std::invalid_argument("No column " + std::string(sqlName) + " in " + std::string(R::kTableName));
  return out;
}

template <RowType R>
std::vector<std::string_view> columnNames() {
  std::vector<std::string_view> out;
  forEachColumn<R>([&](const auto& c) { out.push_back(c.sqlName); });
  return out;
}

template <RowType R>
bool hasColumn(std::string_view sqlName) {
  bool found = false;
  forEachColumn<R>([&](const auto& c) { found = found || c.sqlName == sqlName; });
  return found;
}

namespace detail {

template <class C>
SqlValue storedValue(const C& c, const typename C::Value& v, const SecretBox* box) {
  SqlValue out = C::CodecType::write(v);
  if (c.secret && box) {
    if (auto* text = std::get_if<std::string>(&out)) out = box->seal(*text);
  }
  return out;
}

template <class C>
SqlValue openedValue(const C& c, const SqlValue& stored, const SecretBox* box) {
  if (c.secret) {
    if (auto* text = std::get_if<std::string>(&stored); text && SecretBox::isSealed(*text)) {
      if (!box) throw SecretError("A sealed value cannot be read without the store's key");
      return box->open(*text);
    }
  }
  return stored;
}

template <class C, class M>
const typename C::Value* present(const M& m) {
  if constexpr (C::kNullable) {
    return m ? &*m : nullptr;
  } else {
    return &m;
  }
}

}  // namespace detail

// Column name and bound value, in column order. An absent value is left out when
// `leaveOutAbsent` is set, and NULL otherwise.
template <RowType R>
std::vector<std::pair<std::string_view, SqlValue>> toColumns(const R& row, bool leaveOutAbsent,
                                                              const SecretBox* box = nullptr) {
  std::vector<std::pair<std::string_view, SqlValue>> out;
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    if (auto* v = detail::present<C>(row.*(c.member))) {
      out.emplace_back(c.sqlName, detail::storedValue(c, *v, box));
    } else if (!leaveOutAbsent) {
      out.emplace_back(c.sqlName, SqlValue{});
    }
  });
  return out;
}

// Where each column of R sits in a statement's result, looked up by name (behind `prefix` and a
// period when given); -1 when the result lacks it. Each result name is asked of SQLite once:
// every select runs this, and SQLite's name lookup is far dearer than the comparison.
template <RowType R>
std::vector<int> resultIndexes(const Statement& s, std::string_view prefix = {}) {
  const int count = s.columnCount();
  std::vector<std::string_view> names(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) names[static_cast<size_t>(i)] = s.columnName(i);
  std::vector<int> out;
  std::string key;
  forEachColumn<R>([&](const auto& c) {
    std::string_view wanted = c.sqlName;
    if (!prefix.empty()) {
      key.assign(prefix).append(".").append(c.sqlName);
      wanted = key;
    }
    int found = -1;
    for (int i = 0; i < count; ++i) {
      if (names[static_cast<size_t>(i)] == wanted) found = i;
    }
    out.push_back(found);
  });
  return out;
}

// Reads the current result row. A NOT NULL column holding NULL, or a value its converter
// cannot translate, fails the read.
template <RowType R>
R readRow(const Statement& s, const std::vector<int>& indexes, const SecretBox* box = nullptr) {
  R row{};
  size_t i = 0;
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    int index = indexes[i++];
    SqlValue stored = index < 0 ? SqlValue{} : s.column(index);
    std::optional<typename C::Value> value;
    if (!isNull(stored)) value = C::CodecType::read(detail::openedValue(c, stored, box), c.fieldName);
    if constexpr (C::kNullable) {
      row.*(c.member) = std::move(value);
    } else {
      if (!value) {
        throw RowReadError("The column " + std::string(R::kTableName) + "." + std::string(c.sqlName) +
                           " holds no readable value for a NOT NULL field of " + std::string(R::kRowName));
      }
      row.*(c.member) = std::move(*value);
    }
  });
  return row;
}

// The row's JSON map: one key per field name, in column order, every key present (null when
// absent). Date-times as milliseconds since the epoch, converted values as their JSON form.
template <RowType R>
Json rowToJson(const R& row) {
  Json out = Json::object();
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    auto* v = detail::present<C>(row.*(c.member));
    out[std::string(c.fieldName)] = v ? C::CodecType::json(*v) : Json(nullptr);
  });
  return out;
}

// The reverse of rowToJson. A NOT NULL field missing or null fails the read.
template <RowType R>
R rowFromJson(const Json& j) {
  if (!j.is_object()) throw TypeError("Expected an object for " + std::string(R::kRowName));
  R row{};
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    auto it = j.find(std::string(c.fieldName));
    bool absent = it == j.end() || it->is_null();
    if constexpr (C::kNullable) {
      if (absent) {
        (row.*(c.member)).reset();
      } else {
        row.*(c.member) = C::CodecType::fromJson(*it, c.fieldName);
      }
    } else {
      if (absent) {
        throw DeserializationError("Could not read " + std::string(R::kRowName) + ": '" + std::string(c.fieldName) +
                                       "' is missing or null",
                                   j);
      }
      row.*(c.member) = C::CodecType::fromJson(*it, c.fieldName);
    }
  });
  return row;
}

// "MoorSession(id: s1, opened: 2023-05-01 10:00:00.000, closed: null)"; secret values masked.
template <RowType R>
std::string rowText(const R& row) {
  std::string out(R::kRowName);
  out += '(';
  bool first = true;
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    if (!first) out += ", ";
    first = false;
    out += c.fieldName;
    out += ": ";
    auto* v = detail::present<C>(row.*(c.member));
    if (!v) {
      out += "null";
    } else if (c.secret) {
      out += kSecretMask;
    } else {
      out += C::CodecType::text(*v);
    }
  });
  return out + ")";
}

template <RowType R>
bool rowEquals(const R& a, const R& b) {
  bool same = true;
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    if (!same) return;
    auto* x = detail::present<C>(a.*(c.member));
    auto* y = detail::present<C>(b.*(c.member));
    if ((x == nullptr) != (y == nullptr)) {
      same = false;
    } else if (x && !C::CodecType::equal(*x, *y)) {
      same = false;
    }
  });
  return same;
}

template <RowType R>
int64_t rowHash(const R& row) {
  int64_t h = record::hashBytes(R::kRowName);
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    auto* v = detail::present<C>(row.*(c.member));
    h = record::fold(h, v ? C::CodecType::hash(*v) : 0);
  });
  return h;
}

template <RowType R>
bool operator==(const R& a, const R& b) {
  return rowEquals(a, b);
}

}  // namespace kalvex::database

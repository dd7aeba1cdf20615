// Generic operations of every row struct, driven by its column table (column.h): the table
// definition, the bound column values, reading a result row, the JSON map, the text form,
// equality and hash.
#pragma once

#include <algorithm>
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

// A row read from its JSON map (rowFromJson). A NOT NULL field that is missing or null there is
// absent, which a row record cannot hold: such a row is refused by its verification when it is
// inserted or replaced (verification.h), which names the field, and nothing is written.
template <RowType R>
struct JsonRow {
  R row;                      // an absent NOT NULL field holds its type's empty value here
  std::vector<bool> lacking;  // per column, in column order: a NOT NULL field that is absent

  bool complete() const { return std::find(lacking.begin(), lacking.end(), true) == lacking.end(); }
};

// The row record type of a row record or of a row read from its JSON map.
template <class W>
struct RowRecordOf {
  using type = W;
};
template <RowType R>
struct RowRecordOf<JsonRow<R>> {
  using type = R;
};
template <class W>
using RowRecord = typename RowRecordOf<W>::type;

namespace detail {

// Calls f(column, value) for each column of the row in column order; value is nullptr when the
// field is absent.
template <RowType R, class F>
void forEachField(const R& row, const std::vector<bool>* lacking, F&& f) {
  size_t i = 0;
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    const bool gone = lacking && i < lacking->size() && (*lacking)[i];
    ++i;
    f(c, gone ? nullptr : present<C>(row.*(c.member)));
  });
}

template <RowType R, class F>
void forEachField(const R& row, F&& f) {
  forEachField(row, static_cast<const std::vector<bool>*>(nullptr), std::forward<F>(f));
}

template <RowType R, class F>
void forEachField(const JsonRow<R>& read, F&& f) {
  forEachField(read.row, &read.lacking, std::forward<F>(f));
}

}  // namespace detail

// Column name and bound value, in column order. A NOT NULL column is always there (NULL when
// its field is absent, which only a row read from a JSON map can be); an absent value of a
// nullable column is left out when `leaveOutAbsent` is set, and NULL otherwise.
template <class W>
  requires RowType<RowRecord<W>>
std::vector<std::pair<std::string_view, SqlValue>> toColumns(const W& row, bool leaveOutAbsent,
                                                              const SecretBox* box = nullptr) {
  std::vector<std::pair<std::string_view, SqlValue>> out;
  detail::forEachField(row, [&](const auto& c, const auto* v) {
    using C = std::decay_t<decltype(c)>;
    if (v) {
      out.emplace_back(c.sqlName, detail::storedValue(c, *v, box));
    } else if (!leaveOutAbsent || !C::kNullable) {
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

// The reverse of rowToJson. A field missing or null is absent; for a NOT NULL field that is kept
// in `lacking`, and the row's verification refuses it when it is written. A value of the wrong
// kind fails the read.
template <RowType R>
JsonRow<R> rowFromJson(const Json& j) {
  if (!j.is_object()) throw TypeError("Expected an object for " + std::string(R::kRowName));
  JsonRow<R> read{};
  forEachColumn<R>([&](const auto& c) {
    using C = std::decay_t<decltype(c)>;
    auto it = j.find(std::string(c.fieldName));
    const bool absent = it == j.end() || it->is_null();
    read.lacking.push_back(absent && !C::kNullable);
    if (absent) return;  // a nullable field stays empty, a NOT NULL one is lacking
    read.row.*(c.member) = C::CodecType::fromJson(*it, c.fieldName);
  });
  return read;
}

// "MoorSession(id: s1, opened: 2023-05-01 10:00:00.000, closed: null)"; secret values masked.
template <class W>
  requires RowType<RowRecord<W>>
std::string rowText(const W& row) {
  std::string out(RowRecord<W>::kRowName);
  out += '(';
  bool first = true;
  detail::forEachField(row, [&](const auto& c, const auto* v) {
    using C = std::decay_t<decltype(c)>;
    if (!first) out += ", ";
    first = false;
    out += c.fieldName;
    out += ": ";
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

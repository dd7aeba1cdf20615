// Column descriptors: one declarative table per row struct drives the table definition, the
// row reading and writing, the JSON map and the text form of every table.
//
//   struct MoorSession {
//     std::string id;
//     DateTime opened;
//     std::optional<DateTime> closed;
//     static constexpr std::string_view kRowName = "MoorSession";
//     static constexpr std::string_view kTableName = "moor_sessions";
//     static const auto& columns() {
//       static const auto c = std::tuple{column(&MoorSession::id, "id"),
//                                        column(&MoorSession::opened, "opened"),
//                                        column(&MoorSession::closed, "closed")};
//       return c;
//     }
//   };
//
// A column is nullable exactly when its member is a std::optional. Plain members are texts,
// integers, booleans (INTEGER with "CHECK (<column> IN (0, 1))") and date-times (INTEGER whole
// seconds since the epoch, read back as local times). A converted column stores the TEXT its
// converter makes; a secret column is sealed at rest when the store has a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "common/date_time.h"
#include "common/json.h"
#include "common/record/record.h"
#include "database/bad_state_error.h"
#include "database/sql_value.h"

namespace kalvex::database {

enum class SqlType { kText, kInteger };

inline std::string_view sqlTypeName(SqlType t) { return t == SqlType::kText ? "TEXT" : "INTEGER"; }

// An SQL text constant: single quotes, each inner single quote doubled.
inline std::string sqlQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string textOfStored(const SqlValue& v);
int64_t integerOfStored(const SqlValue& v, std::string_view where);

// ---------------------------------------------------------------------------------------------
// Codecs of plain values: SQL value, text form, JSON map value.

template <class V>
struct PlainCodec;

template <>
struct PlainCodec<std::string> {
  using Value = std::string;
  static constexpr SqlType kType = SqlType::kText;
  static constexpr bool kConverted = false;
  static SqlValue write(const std::string& v) { return v; }
  static std::optional<std::string> read(const SqlValue& v, std::string_view) { return textOfStored(v); }
  static std::string text(const std::string& v) { return v; }
  static Json json(const std::string& v) { return v; }
  static std::string fromJson(const Json& j, std::string_view where) {
    return record::ValueCodec<std::string>::read(j, where);
  }
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
  static int64_t hash(const std::string& v) { return record::hashBytes(v); }
};

template <>
struct PlainCodec<int64_t> {
  using Value = int64_t;
  static constexpr SqlType kType = SqlType::kInteger;
  static constexpr bool kConverted = false;
  static SqlValue write(int64_t v) { return v; }
  static std::optional<int64_t> read(const SqlValue& v, std::string_view where) { return integerOfStored(v, where); }
  static std::string text(int64_t v) { return std::to_string(v); }
  static Json json(int64_t v) { return v; }
  static int64_t fromJson(const Json& j, std::string_view where) { return record::ValueCodec<int64_t>::read(j, where); }
  static bool equal(int64_t a, int64_t b) { return a == b; }
  static int64_t hash(int64_t v) { return v; }
};

template <>
struct PlainCodec<bool> {
  using Value = bool;
  static constexpr SqlType kType = SqlType::kInteger;
  static constexpr bool kConverted = false;
  static SqlValue write(bool v) { return int64_t{v ? 1 : 0}; }
  static std::optional<bool> read(const SqlValue& v, std::string_view) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i != 0;
    return textOfStored(v) != "0";
  }
  static std::string text(bool v) { return v ? "true" : "false"; }
  static Json json(bool v) { return v; }
  static bool fromJson(const Json& j, std::string_view where) { return record::ValueCodec<bool>::read(j, where); }
  static bool equal(bool a, bool b) { return a == b; }
  static int64_t hash(bool v) { return v ? 1231 : 1237; }
};

// Whole seconds since the epoch; the sub-second part is dropped toward zero. Read back as local
// time. The JSON map holds milliseconds since the epoch.
template <>
struct PlainCodec<DateTime> {
  using Value = DateTime;
  static constexpr SqlType kType = SqlType::kInteger;
  static constexpr bool kConverted = false;
  static SqlValue write(const DateTime& v) { return int64_t{v.micros / 1'000'000}; }
  static std::optional<DateTime> read(const SqlValue& v, std::string_view where);
  static std::string text(const DateTime& v) { return v.toText(); }
  static Json json(const DateTime& v) { return v.millis(); }
  static DateTime fromJson(const Json& j, std::string_view where) {
    return DateTime::fromMicros(record::ValueCodec<int64_t>::read(j, where) * 1000, false);
  }
  static bool equal(const DateTime& a, const DateTime& b) { return a == b; }
  static int64_t hash(const DateTime& v) { return record::ValueCodec<DateTime>::hash(v); }
};

// A converter (see converters/) stores a value of its own type as TEXT: `Value`, `mapToSql`
// and `mapFromSql` (absent for a stored value it does not translate; throws when unreadable).
template <class Conv>
struct ConvertedCodec {
  using Value = typename Conv::Value;
  using Inner = record::ValueCodec<Value>;
  static constexpr SqlType kType = SqlType::kText;
  static constexpr bool kConverted = true;
  static SqlValue write(const Value& v) { return Conv::mapToSql(v); }
  static std::optional<Value> read(const SqlValue& v, std::string_view) { return Conv::mapFromSql(textOfStored(v)); }
  static std::string text(const Value& v) { return Inner::text(v); }
  static Json json(const Value& v) { return Inner::write(v); }
  static Value fromJson(const Json& j, std::string_view where) {
    if constexpr (record::Enumeration<Value>) {
      auto e = Inner::read(j);
      if (!e) throw TypeError("No member for '" + std::string(where) + "'");
      return *e;
    } else {
      return Inner::read(j, where);
    }
  }
  static bool equal(const Value& a, const Value& b) { return Inner::equal(a, b); }
  static int64_t hash(const Value& v) { return Inner::hash(v); }
};

// ---------------------------------------------------------------------------------------------
// Column declarations

template <class T> struct OptionalTraits { using Value = T; static constexpr bool kNullable = false; };
template <class T> struct OptionalTraits<std::optional<T>> { using Value = T; static constexpr bool kNullable = true; };

struct ColumnOptions {
  std::string_view field = {};  // the row field name when it differs from the SQL name
  std::string defaultSql = {};  // the default's SQL constant, as written in the table definition
  std::string_view check = {};  // for booleans the CHECK clause is made from the name
  bool secret = false;          // sealed at rest, masked in the text form
};

template <class Row, class M, class Codec>
struct Column {
  using RowType = Row;
  using Member = M;
  using CodecType = Codec;
  using Value = typename OptionalTraits<M>::Value;
  static constexpr bool kNullable = OptionalTraits<M>::kNullable;

  M Row::*member;
  std::string_view sqlName;
  std::string_view fieldName;
  std::string defaultSql;
  std::string check;
  bool secret;

  // Whether an insert must give this column a value: a NOT NULL column without a default, except
  // the INTEGER key `id` of the single-row tables, which SQLite fills in.
  bool requiredOnInsert() const {
    return !kNullable && defaultSql.empty() && !(sqlName == "id" && Codec::kType == SqlType::kInteger);
  }

  // "name TYPE NULL|NOT NULL [DEFAULT d] [CHECK (...)]"
  std::string definition() const {
    std::string out(sqlName);
    out += ' ';
    out += sqlTypeName(Codec::kType);
    out += kNullable ? " NULL" : " NOT NULL";
    if (!defaultSql.empty()) out += " DEFAULT " + defaultSql;
    if (!check.empty()) out += " " + check;
    return out;
  }
};

template <class Row, class M>
auto column(M Row::*member, std::string_view sqlName, ColumnOptions o = {}) {
  using Value = typename OptionalTraits<M>::Value;
  std::string check(o.check);
  if constexpr (std::is_same_v<Value, bool>) check = "CHECK (" + std::string(sqlName) + " IN (0, 1))";
  return Column<Row, M, PlainCodec<Value>>{member, sqlName, o.field.empty() ? sqlName : o.field,
                                            std::move(o.defaultSql), std::move(check), o.secret};
}

template <class Conv, class Row, class M>
auto convertedColumn(M Row::*member, std::string_view sqlName, ColumnOptions o = {}) {
  static_assert(std::is_same_v<typename OptionalTraits<M>::Value, typename Conv::Value>,
                "the member must hold the converter's value");
  return Column<Row, M, ConvertedCodec<Conv>>{member, sqlName, o.field.empty() ? sqlName : o.field,
                                               std::move(o.defaultSql), std::string(o.check), o.secret};
}

template <class R>
concept RowType = requires {
  { R::kRowName } -> std::convertible_to<std::string_view>;
  { R::kTableName } -> std::convertible_to<std::string_view>;
  R::columns();
};

template <RowType R, class F>
void forEachColumn(F&& f) {
  std::apply([&](const auto&... cs) { (f(cs), ...); }, R::columns());
}

}  // namespace kalvex::database

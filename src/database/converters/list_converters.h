// Lists and maps stored as compact JSON texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/record/number.h"
#include "common/record/required.h"

namespace kalvex::database {

// A JSON array of strings. Reading takes each element's text form: a string unchanged, the
// number 3 as "3", null as "null".
struct StringArrayConverter {
  using Value = std::vector<std::string>;
  static std::string mapToSql(const Value& value);
  static std::optional<Value> mapFromSql(const std::string& stored);
};

// A JSON array of integers. Reading parses each element's text form, so 3 and "3" both give 3;
// 1.5 or null fail the read.
struct IntArrayConverter {
  using Value = std::vector<int64_t>;
  static std::string mapToSql(const Value& value);
  static std::optional<Value> mapFromSql(const std::string& stored);
};

// A JSON object from text to number, in the map's order; integers stay integers.
struct StringNumMapConverter {
  using Value = record::OrderedMap<record::Number>;
  static std::string mapToSql(const Value& value);
  static std::optional<Value> mapFromSql(const std::string& stored);
};

}  // namespace kalvex::database

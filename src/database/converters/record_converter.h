// Stores a record as the compact JSON text of its JSON form, and a list of records as a JSON
// array of them. Reading requires a JSON object (array), read by the record's own reader; a
// missing required member fails with its DeserializationError. A null array element reads as
// a record with every field empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/record/record.h"

namespace kalvex::database {

template <record::RecordType R>
struct RecordConverter {
  using Value = R;
  static std::string mapToSql(const R& value) { return dumpJson(record::toJson(value)); }
  static std::optional<R> mapFromSql(const std::string& stored) {
    return record::ValueCodec<R>::read(parseJson(stored), R::kTypeName);
  }
};

template <record::RecordType R>
struct RecordListConverter {
  using Value = std::vector<R>;
  static std::string mapToSql(const Value& value) { return dumpJson(record::ValueCodec<Value>::write(value)); }
  static std::optional<Value> mapFromSql(const std::string& stored) {
    Json j = parseJson(stored);
    if (!j.is_array()) throw TypeError(std::string("Expected a list of ") + std::string(R::kTypeName));
    return record::listFromJson<R>(j);
  }
};

}  // namespace kalvex::database

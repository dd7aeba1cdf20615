// Stores an enumeration value as the JSON string literal of its wire name, quotes included:
// MANUAL is stored as "MANUAL". A stored JSON value that is no wire name reads as absent; a
// stored text that is not JSON fails the read.
#pragma once

#include <optional>
#include <string>

#include "common/json.h"
#include "common/record/enum_table.h"

namespace kalvex::database {

template <record::Enumeration E>
struct EnumConverter {
  using Value = E;
  static std::string mapToSql(E value) { return dumpJson(Json(std::string(record::wireOf(value)))); }
  static std::optional<E> mapFromSql(const std::string& stored) { return record::enumFromJson<E>(parseJson(stored)); }
};

}  // namespace kalvex::database

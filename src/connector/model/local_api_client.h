// The connector namespace's type-name serializer: writes any connector value as JSON-ready data
// and reads JSON back by type name ("Asset", "List<Tag>", "Map<String,Asset>", "String", ...).
// Its registry knows the 85 connector records and 37 enumerations; see
// common/record/type_registry.h for the rules and the failures.
#pragma once

#include <any>
#include <string_view>

#include "common/json.h"
#include "common/record/type_registry.h"

namespace kalvex::connector {

class LocalApiClient {
 public:
  template <class T>
  static Json serialize(const T& value) {
    return codec().serialize(value);
  }
  static std::any deserialize(const Json& value, std::string_view typeName) {
    return codec().deserialize(value, typeName);
  }
  static std::any deserializeFromString(std::string_view body, std::string_view typeName) {
    return codec().deserializeFromString(body, typeName);
  }

  static const record::TypeNameCodec& codec();
};

}  // namespace kalvex::connector

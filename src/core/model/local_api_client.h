// The core namespace's type-name codec: writes any core value as JSON-ready data, reads JSON
// back by type name ("Asset", "List<Tag>", "Map<String,Asset>", "String", "int", ...) and
// renders values as URL parameters. The API clients encode bodies, fill parameters and decode
// answers with it. Its registry knows the 117 core records and 39 enumerations; the rules and
// failures are those of common/record/type_registry.h.
//
// Values read by name come back in std::any: empty for null, the record or enumeration member
// itself, std::string / int64_t / bool / double for the primitive names, and
// std::vector<std::any> or record::OrderedMap<std::any> for the list and map forms.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/record/parameter_text.h"
#include "common/record/type_registry.h"

namespace kalvex::core {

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
  template <class T>
  static std::optional<std::string> parameterToString(const T& value) {
    return record::parameterToString(codec(), value);
  }

  static const record::TypeNameCodec& codec();
};

}  // namespace kalvex::core

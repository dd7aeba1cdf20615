// The connector namespace's type-name serializer: writes any connector value as JSON-ready data
// and reads JSON back by type name ("Asset", "List<Tag>", "Map<String,Asset>", "String", ...).
// Its registry knows the 85 connector records and 37 enumerations (registered_types.h); see
// common/record/type_registry.h for the rules and the failures.
#pragma once

#include "common/record/type_registry.h"

namespace kalvex::connector {

class LocalApiClient : public record::StaticTypeNameCodec<LocalApiClient> {
 public:
  static const record::TypeNameCodec& codec();
};

}  // namespace kalvex::connector

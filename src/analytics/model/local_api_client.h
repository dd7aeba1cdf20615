// The analytics namespace's type-name serializer: writes any analytics value as JSON-ready data
// and reads JSON back by type name ("SegmentResponse", "List<TrackedFormat>", "String", ...).
// Its registry knows the 33 analytics records and 36 enumerations (registered_types.h); see
// common/record/type_registry.h for the rules and the failures.
#pragma once

#include "common/record/type_registry.h"

namespace kalvex::analytics {

class LocalApiClient : public record::StaticTypeNameCodec<LocalApiClient> {
 public:
  static const record::TypeNameCodec& codec();
};

}  // namespace kalvex::analytics

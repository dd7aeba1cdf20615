/*
 * Builds the analytics codec once, on first use, from the three registered type lists, and returns
 * that one shared instance.
 */
#include "analytics/model/local_api_client.h"

#include "analytics/model/registered_types.h"

namespace kalvex::analytics {

const record::TypeNameCodec& LocalApiClient::codec() {
  static const record::TypeNameCodec instance{record::TypeRegistry::of(
      RegisteredRecords{}, RegisteredSharedEnumerations{}, RegisteredStringEnumerations{})};
  return instance;
}

}  // namespace kalvex::analytics

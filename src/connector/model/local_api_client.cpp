/*
 * Builds the connector codec once, on first call, from the registered records, enumerations and
 * event-name enumerations, and returns that single instance.
 */
#include "connector/model/local_api_client.h"

#include "connector/model/registered_types.h"

namespace kalvex::connector {

const record::TypeNameCodec& LocalApiClient::codec() {
  static const record::TypeNameCodec instance{
      record::TypeRegistry::of(RegisteredRecords{}, RegisteredEnumerations{},
                               RegisteredEventNameEnumerations{})};
  return instance;
}

}  // namespace kalvex::connector

/*
 * Builds the one shared codec that every static LocalApiClient call goes through.
 */
#include "core/model/local_api_client.h"

#include "core/model/core_types.h"

namespace kalvex::core {

// Built once, on the first call, from the core records and both enumeration lists.
const record::TypeNameCodec& LocalApiClient::codec() {
  static const record::TypeNameCodec instance{
      record::TypeRegistry::of(CoreRecords{}, CoreLooseEnums{}, CoreStrictEnums{})};
  return instance;
}

}  // namespace kalvex::core

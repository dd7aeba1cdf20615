// The metadata the service keeps for a user at the identity provider.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct Auth0UserMetadata {
  record::Required<std::string> globalId;
  std::optional<std::string> cloudKey;

  static constexpr std::string_view kTypeName = "Auth0UserMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Auth0UserMetadata::globalId, "global_id", "globalId"),
        record::field(&Auth0UserMetadata::cloudKey, "cloud_key", "cloudKey", record::kSecret),
    };
  }
};

}  // namespace kalvex::core

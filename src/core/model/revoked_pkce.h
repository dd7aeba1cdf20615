// A token revocation request.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct RevokedPKCE {
  record::Required<std::string> clientId;
  record::Required<std::string> token;

  static constexpr std::string_view kTypeName = "RevokedPKCE";
  static constexpr auto fields() {
    // token carries kSecret; its empty second string only holds the place before the flag.
    return std::tuple{
        record::field(&RevokedPKCE::clientId, "client_id", "clientId"),
        record::field(&RevokedPKCE::token, "token", "", record::kSecret),
    };
  }
};

}  // namespace kalvex::core

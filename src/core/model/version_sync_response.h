// A version answer; both keys have a capital V in the middle on the wire.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct VersionSyncResponse {
  record::Required<std::string> serVer;
  record::Required<std::string> minVer;

  static constexpr std::string_view kTypeName = "VersionSyncResponse";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&VersionSyncResponse::serVer, "serVer"),
        record::field(&VersionSyncResponse::minVer, "minVer"),
    };
  }
};

}  // namespace kalvex::core

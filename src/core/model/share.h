// A share link of an asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/flattened_asset.h"

namespace kalvex::core {

// Describes one share link: its own id, the user string, the shared asset in flattened form and
// the link text. fields() keys all four by their member names.
struct Share {
  record::Required<std::string> id;
  record::Required<std::string> user;
  record::Required<FlattenedAsset> asset;
  record::Required<std::string> link;

  static constexpr std::string_view kTypeName = "Share";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Share::id, "id"),
        record::field(&Share::user, "user"),
        record::field(&Share::asset, "asset"),
        record::field(&Share::link, "link"),
    };
  }
};

}  // namespace kalvex::core

// The body of an asset creation. "type" must be a JSON string.
#pragma once

#include "core/model/core_record.h"
#include "core/model/seed_type_enum.h"
#include "core/model/seeded_asset.h"

namespace kalvex::core {

struct Seed {
  std::optional<SeededAsset> asset;
  record::Required<SeedTypeEnum> type;

  static constexpr std::string_view kTypeName = "Seed";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Seed::asset, "asset"),
        record::field(&Seed::type, "type", "", record::kStrictEnumString),
    };
  }
};

}  // namespace kalvex::core

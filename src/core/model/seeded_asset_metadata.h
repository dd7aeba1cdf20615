// What the caller says of a new asset besides its content.
#pragma once

#include "core/model/core_record.h"
#include "core/model/mechanism_enum.h"
#include "core/model/seeded_asset_tag.h"
#include "core/model/seeded_asset_website.h"

namespace kalvex::core {

struct SeededAssetMetadata {
  std::optional<std::string> description;
  std::optional<std::string> name;
  // mechanism is optional here and on each tag and website, so the metadata and each of its parts
  // can state, or omit, how it came about.
  std::optional<MechanismEnum> mechanism;
  // tags and websites are plain vectors, not optional, so an absent list and an empty one end as
  // the same value in this record.
  std::vector<SeededAssetTag> tags;
  std::vector<SeededAssetWebsite> websites;

  static constexpr std::string_view kTypeName = "SeededAssetMetadata";
  static constexpr auto fields() {
    // Every key equals its member name.
    return std::tuple{
        record::field(&SeededAssetMetadata::description, "description"),
        record::field(&SeededAssetMetadata::name, "name"),
        record::field(&SeededAssetMetadata::mechanism, "mechanism"),
        record::field(&SeededAssetMetadata::tags, "tags"),
        record::field(&SeededAssetMetadata::websites, "websites"),
    };
  }
};

}  // namespace kalvex::core

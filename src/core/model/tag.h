// A tag of an asset (and optionally of one of its formats).
#pragma once

#include "core/model/core_record.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

// A tag as stored on an asset. Its id, text, the mechanism that added it, the flattened asset, and
// the created and updated stamps are required, while format and deleted are optional.
struct Tag {
  record::Required<std::string> id;
  record::Required<std::string> text;
  record::Required<MechanismEnum> mechanism;
  record::Required<FlattenedAsset> asset;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  // Left empty when the tag is attached to the asset as a whole rather than to one of its formats.
  std::optional<FlattenedFormat> format;
  std::optional<GroupedTimestamp> deleted;

  static constexpr std::string_view kTypeName = "Tag";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Tag::id, "id"),
        record::field(&Tag::text, "text"),
        record::field(&Tag::mechanism, "mechanism"),
        record::field(&Tag::asset, "asset"),
        record::field(&Tag::created, "created"),
        record::field(&Tag::updated, "updated"),
        record::field(&Tag::format, "format"),
        record::field(&Tag::deleted, "deleted"),
    };
  }
};

}  // namespace kalvex::core

// A tag with its asset and format as references.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_TAG
#endif

#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"
#include "core/model/referenced_asset.h"
#include "core/model/referenced_format.h"

namespace kalvex::core {

struct FlattenedTag {
  record::Required<std::string> id;
  record::Required<std::string> text;
  record::Required<MechanismEnum> mechanism;
  record::Required<ReferencedAsset> asset;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<ReferencedFormat> format;
  std::optional<GroupedTimestamp> deleted;

  static constexpr std::string_view kTypeName = "FlattenedTag";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedTag::id, "id"),
        record::field(&FlattenedTag::text, "text"),
        record::field(&FlattenedTag::mechanism, "mechanism"),
        record::field(&FlattenedTag::asset, "asset"),
        record::field(&FlattenedTag::created, "created"),
        record::field(&FlattenedTag::updated, "updated"),
        record::field(&FlattenedTag::format, "format"),
        record::field(&FlattenedTag::deleted, "deleted"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_TAG
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_TAG
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

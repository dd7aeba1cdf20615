// A website with its asset and format as references.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITE
#endif

#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"
#include "core/model/referenced_asset.h"
#include "core/model/referenced_format.h"

namespace kalvex::core {

struct FlattenedWebsite {
  record::Required<std::string> id;
  record::Required<ReferencedAsset> asset;
  record::Required<std::string> name;
  record::Required<std::string> url;
  std::optional<ReferencedFormat> format;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  record::Required<MechanismEnum> mechanism;

  static constexpr std::string_view kTypeName = "FlattenedWebsite";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedWebsite::id, "id"),
        record::field(&FlattenedWebsite::asset, "asset"),
        record::field(&FlattenedWebsite::name, "name"),
        record::field(&FlattenedWebsite::url, "url"),
        record::field(&FlattenedWebsite::format, "format"),
        record::field(&FlattenedWebsite::created, "created"),
        record::field(&FlattenedWebsite::updated, "updated"),
        record::field(&FlattenedWebsite::deleted, "deleted"),
        record::field(&FlattenedWebsite::mechanism, "mechanism"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITE
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITE
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

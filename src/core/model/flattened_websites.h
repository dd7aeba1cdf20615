// References to websites.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITES
#endif

#include "core/model/core_record.h"
#include "core/model/referenced_website.h"

namespace kalvex::core {

struct FlattenedWebsites {
  record::Required<std::vector<ReferencedWebsite>> iterable = std::vector<ReferencedWebsite>{};

  static constexpr std::string_view kTypeName = "FlattenedWebsites";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedWebsites::iterable, "iterable"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITES
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_WEBSITES
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

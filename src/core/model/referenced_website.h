// A website by identifier, optionally with the website itself in flattened form.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_WEBSITE
#endif

#include "core/model/core_record.h"

namespace kalvex::core {

struct FlattenedWebsite;

struct ReferencedWebsite {
  record::Required<std::string> id;
  std::optional<record::Box<FlattenedWebsite>> reference;

  static constexpr std::string_view kTypeName = "ReferencedWebsite";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ReferencedWebsite::id, "id"),
        record::field(&ReferencedWebsite::reference, "reference"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_WEBSITE
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_WEBSITE
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

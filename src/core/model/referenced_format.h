// A format by identifier, optionally with the format itself in flattened form.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_FORMAT
#endif

#include "core/model/core_record.h"

namespace kalvex::core {

struct FlattenedFormat;

struct ReferencedFormat {
  record::Required<std::string> id;
  std::optional<record::Box<FlattenedFormat>> reference;

  static constexpr std::string_view kTypeName = "ReferencedFormat";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ReferencedFormat::id, "id"),
        record::field(&ReferencedFormat::reference, "reference"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_FORMAT
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_REFERENCED_FORMAT
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

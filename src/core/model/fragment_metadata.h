// What is known of a fragment (content that did not come from a file).
#pragma once

#include "core/model/core_record.h"
#include "core/model/ext.h"

namespace kalvex::core {

struct FragmentMetadata {
  std::optional<Ext> ext;

  static constexpr std::string_view kTypeName = "FragmentMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FragmentMetadata::ext, "ext"),
    };
  }
};

}  // namespace kalvex::core

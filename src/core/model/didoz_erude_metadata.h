// What the service keeps of an asset the UltraEdit connector created.
#pragma once

#include "core/model/core_record.h"
#include "core/model/ext.h"

namespace kalvex::core {

struct DidozErudeMetadata {
  std::optional<Ext> ext;
  std::optional<std::string> name;

  static constexpr std::string_view kTypeName = "DidozErudeMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&DidozErudeMetadata::ext, "ext"),
        record::field(&DidozErudeMetadata::name, "name"),
    };
  }
};

}  // namespace kalvex::core

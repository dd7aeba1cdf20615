// What is known of a file that a new format is created from.
#pragma once

#include "core/model/core_record.h"
#include "core/model/ext.h"

namespace kalvex::core {

struct FileMetadata {
  std::optional<std::string> name;
  std::optional<Ext> ext;
  std::optional<int64_t> size;

  static constexpr std::string_view kTypeName = "FileMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FileMetadata::name, "name"),
        record::field(&FileMetadata::ext, "ext"),
        record::field(&FileMetadata::size, "size"),
    };
  }
};

}  // namespace kalvex::core

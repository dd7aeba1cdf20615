// The content of a new format that comes from a file.
#pragma once

#include "core/model/core_record.h"
#include "core/model/file_metadata.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"

namespace kalvex::core {

struct SeededFile {
  std::optional<TransferableBytes> bytes;
  std::optional<TransferableString> string;
  std::optional<FileMetadata> metadata;

  static constexpr std::string_view kTypeName = "SeededFile";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededFile::bytes, "bytes"),
        record::field(&SeededFile::string, "string"),
        record::field(&SeededFile::metadata, "metadata"),
    };
  }
};

}  // namespace kalvex::core

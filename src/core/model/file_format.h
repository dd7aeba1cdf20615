// The content of a format that came from a file.
#pragma once

#include "core/model/core_record.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"

namespace kalvex::core {

struct FileFormat {
  std::optional<TransferableBytes> bytes;
  std::optional<TransferableString> string;

  static constexpr std::string_view kTypeName = "FileFormat";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FileFormat::bytes, "bytes"),
        record::field(&FileFormat::string, "string"),
    };
  }
};

}  // namespace kalvex::core

// The content of a format that came from a fragment ("string" comes first here).
#pragma once

#include "core/model/core_record.h"
#include "core/model/fragment_metadata.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"

namespace kalvex::core {

struct FragmentFormat {
  std::optional<TransferableString> string;
  std::optional<TransferableBytes> bytes;
  std::optional<FragmentMetadata> metadata;

  static constexpr std::string_view kTypeName = "FragmentFormat";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FragmentFormat::string, "string"),
        record::field(&FragmentFormat::bytes, "bytes"),
        record::field(&FragmentFormat::metadata, "metadata"),
    };
  }
};

}  // namespace kalvex::core

// The content of a new format that is a fragment (keys as FragmentFormat).
#pragma once

#include "core/model/core_record.h"
#include "core/model/fragment_metadata.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"

namespace kalvex::core {

struct SeededFragment {
  std::optional<TransferableString> string;
  std::optional<TransferableBytes> bytes;
  std::optional<FragmentMetadata> metadata;

  static constexpr std::string_view kTypeName = "SeededFragment";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededFragment::string, "string"),
        record::field(&SeededFragment::bytes, "bytes"),
        record::field(&SeededFragment::metadata, "metadata"),
    };
  }
};

}  // namespace kalvex::core

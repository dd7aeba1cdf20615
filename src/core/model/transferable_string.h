// A text payload in up to four representations; the record neither encodes nor checks them.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct TransferableString {
  std::optional<std::string> raw;
  std::optional<std::string> base64;
  std::optional<std::string> base64Url;
  std::optional<std::string> dataUrl;

  static constexpr std::string_view kTypeName = "TransferableString";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TransferableString::raw, "raw"),
        record::field(&TransferableString::base64, "base64"),
        record::field(&TransferableString::base64Url, "base64_url", "base64Url"),
        record::field(&TransferableString::dataUrl, "data_url", "dataUrl"),
    };
  }
};

}  // namespace kalvex::core

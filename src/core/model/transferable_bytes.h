// A byte payload in up to four representations, one integer per byte (range not checked).
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct TransferableBytes {
  std::vector<int64_t> raw;
  std::vector<int64_t> base64;
  std::vector<int64_t> base64Url;
  std::vector<int64_t> dataUrl;

  static constexpr std::string_view kTypeName = "TransferableBytes";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TransferableBytes::raw, "raw"),
        record::field(&TransferableBytes::base64, "base64"),
        record::field(&TransferableBytes::base64Url, "base64_url", "base64Url"),
        record::field(&TransferableBytes::dataUrl, "data_url", "dataUrl"),
    };
  }
};

}  // namespace kalvex::core

// A request to classify a format under another extension.
#pragma once

#include "core/model/core_record.h"
#include "core/model/ext.h"
#include "core/model/format.h"

namespace kalvex::core {

struct FormatReclassification {
  record::Required<Ext> ext;
  record::Required<Format> format;

  static constexpr std::string_view kTypeName = "FormatReclassification";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FormatReclassification::ext, "ext"),
        record::field(&FormatReclassification::format, "format"),
    };
  }
};

}  // namespace kalvex::core

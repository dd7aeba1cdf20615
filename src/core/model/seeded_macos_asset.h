// A creation input of a macOS client.
#pragma once

#include "core/model/application.h"
#include "core/model/core_record.h"

namespace kalvex::core {

struct SeededMacOSAsset {
  std::optional<Application> application;
  // value is a Required plain string and application is optional. In SeededAsset, by contrast, the
  // Application is Required and the content comes as a SeededFormat.
  record::Required<std::string> value;

  static constexpr std::string_view kTypeName = "SeededMacOSAsset";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededMacOSAsset::application, "application"),
        record::field(&SeededMacOSAsset::value, "value"),
    };
  }
};

}  // namespace kalvex::core

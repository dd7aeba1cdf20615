// How an asset that came from the clipboard was created.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct TrackedAssetEventCreationMetadataClipboard {
  std::optional<bool> keyboard;
  std::optional<bool> interaction;

  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadataClipboard";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEventCreationMetadataClipboard::keyboard, "keyboard"),
        record::field(&TrackedAssetEventCreationMetadataClipboard::interaction, "interaction"),
    };
  }
};

}  // namespace kalvex::core

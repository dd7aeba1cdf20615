// How an asset that came from a file was created.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

// Tells how an asset taken from a file was created, using three optional flags: keyboard, drag and
// drop, and interaction. Any of them may be absent.
struct TrackedAssetEventCreationMetadataFile {
  std::optional<bool> keyboard;
  // The only two-word key, written "drag_and_drop" with "dragAndDrop" as its second name.
  std::optional<bool> dragAndDrop;
  std::optional<bool> interaction;

  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadataFile";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEventCreationMetadataFile::keyboard, "keyboard"),
        record::field(&TrackedAssetEventCreationMetadataFile::dragAndDrop, "drag_and_drop",
                      "dragAndDrop"),
        record::field(&TrackedAssetEventCreationMetadataFile::interaction, "interaction"),
    };
  }
};

}  // namespace kalvex::core

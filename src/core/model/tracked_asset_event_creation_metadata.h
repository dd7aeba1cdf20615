// The creation metadata of an asset event, by the source of the new asset.
#pragma once

#include "core/model/core_record.h"
#include "core/model/tracked_asset_event_creation_metadata_clipboard.h"
#include "core/model/tracked_asset_event_creation_metadata_file.h"

namespace kalvex::core {

struct TrackedAssetEventCreationMetadata {
  std::optional<TrackedAssetEventCreationMetadataClipboard> clipboard;
  std::optional<TrackedAssetEventCreationMetadataFile> file;

  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadata";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&TrackedAssetEventCreationMetadata::clipboard, "clipboard"),
        record::field(&TrackedAssetEventCreationMetadata::file, "file"),
    };
  }
};

}  // namespace kalvex::core

// Details of tracked events that the core, connector and analytics namespaces share
// unchanged: how an asset was created, and what a search found. Each namespace names them as
// its own (`using connector::TrackedAssetEventCreationMetadata = ...`); the JSON form is the
// same everywhere, so values also cross namespaces by JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"

namespace kalvex::tracked {

using record::field;
using record::operator==;

struct TrackedAssetEventCreationMetadataClipboard {
  std::optional<bool> keyboard;
  std::optional<bool> interaction;
  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadataClipboard";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventCreationMetadataClipboard::keyboard, "keyboard"),
                      field(&TrackedAssetEventCreationMetadataClipboard::interaction,
                            "interaction")};
  }
};

struct TrackedAssetEventCreationMetadataFile {
  std::optional<bool> keyboard;
  std::optional<bool> dragAndDrop;
  std::optional<bool> interaction;
  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadataFile";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventCreationMetadataFile::keyboard, "keyboard"),
                      field(&TrackedAssetEventCreationMetadataFile::dragAndDrop, "drag_and_drop",
                            "dragAndDrop"),
                      field(&TrackedAssetEventCreationMetadataFile::interaction, "interaction")};
  }
};

// Where a new asset came from: the clipboard or a file.
struct TrackedAssetEventCreationMetadata {
  std::optional<TrackedAssetEventCreationMetadataClipboard> clipboard;
  std::optional<TrackedAssetEventCreationMetadataFile> file;
  static constexpr std::string_view kTypeName = "TrackedAssetEventCreationMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetEventCreationMetadata::clipboard, "clipboard"),
                      field(&TrackedAssetEventCreationMetadata::file, "file")};
  }
};

// Counts as the plug-in sent them, integer or real, written back in the same form.
struct TrackedAssetsEventSearchMetadataResults {
  std::optional<record::Number> fuzzy;
  std::optional<record::Number> exact;
  static constexpr std::string_view kTypeName = "TrackedAssetsEventSearchMetadataResults";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetsEventSearchMetadataResults::fuzzy, "fuzzy"),
                      field(&TrackedAssetsEventSearchMetadataResults::exact, "exact")};
  }
};

struct TrackedAssetsEventSearchMetadata {
  std::optional<std::string> query;
  std::optional<TrackedAssetsEventSearchMetadataResults> results;
  static constexpr std::string_view kTypeName = "TrackedAssetsEventSearchMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&TrackedAssetsEventSearchMetadata::query, "query"),
                      field(&TrackedAssetsEventSearchMetadata::results, "results")};
  }
};

}  // namespace kalvex::tracked

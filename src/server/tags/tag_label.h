// What makes a label a tag: its records, facades, loopback client, routes and failure texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/api/tag_api.h"
#include "core/model/seeded_tag.h"
#include "core/model/tag.h"
#include "core/model/tags.h"
#include "core/model/asset.h"
#include "facades/label_facades.h"
#include "server/runtime/input_limits.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

struct TagLabel {
  using Seed = core::SeededTag;
  using Record = core::Tag;
  using Api = core::TagApi;
  using CollectionFacade = storage::TagsDatabaseFacade;
  using RecordFacade = storage::TagDatabaseFacade;
  using Row = database::MoorTag;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCollectionRoutes{{
      {"create", "/tags/create"},
      {"delete", "/tags/<tag>/delete"},
      {"snapshot", "/tags"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRecordRoutes{{
      {"snapshot", "/tag/<tag>"},
      {"update", "/tag/update"},
  }};
  static constexpr std::string_view kParam = "tag";
  static constexpr auto kRead = &core::TagApi::tagsSpecificTagSnapshot;

  static constexpr std::string_view kCreateFailed = "Error Occurred attempting to create a tag on an asset /tags/create";
  static constexpr std::string_view kDeleteFailed = "Error Occurred attempting to delete a tag on an asset /tags/delete";
  static constexpr std::string_view kSnapshotFailed = "Error Occurred getting a Snapshot of your tags.";
  static constexpr std::string_view kUpdateFailed = "Error Occurred when updating a tag.";
  static constexpr std::string_view kNotFound = "Tag was not found.";

  // Bounds on what one request may add (a seed, a posted tag, a tag seeded with an asset).
  static constexpr std::string_view kPlural = "tags";
  static size_t maxPerAsset() { return InputLimits::current().maxTagsPerAsset; }
  static size_t heldBy(const core::Asset& asset) { return asset.tags ? asset.tags->iterable->size() : 0; }
  // `kept`: the tag as stored, whose text may come back unchanged.
  template <class T>
  static void requireWithinBounds(const T& tag, const std::optional<Row>& kept = std::nullopt) {
    requireLengthAtMost("A tag's text", *tag.text, InputLimits::current().maxTagLength, keptText(kept, &Row::tagText));
  }

  // A new tag from its seed; created and updated are both `now`, the mechanism MANUAL unless
  // the seed names one.
  static core::Tag fromSeed(const core::SeededTag& seed, std::string id, core::FlattenedAsset asset,
                            std::optional<core::FlattenedFormat> format, const core::GroupedTimestamp& now);
};

}  // namespace kalvex::server

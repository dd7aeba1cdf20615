// What makes a label a website: its records, facades, loopback client, routes and failure
// texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/api/website_api.h"
#include "core/model/seeded_website.h"
#include "core/model/website.h"
#include "core/model/websites.h"
#include "core/model/asset.h"
#include "facades/label_facades.h"
#include "server/runtime/input_limits.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

struct WebsiteLabel {
  using Seed = core::SeededWebsite;
  using Record = core::Website;
  using Api = core::WebsiteApi;
  using CollectionFacade = storage::WebsitesDatabaseFacade;
  using RecordFacade = storage::WebsiteDatabaseFacade;
  using Row = database::MoorWebsite;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCollectionRoutes{{
      {"create", "/websites/create"},
      {"delete", "/websites/<website>/delete"},
      {"snapshot", "/websites"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRecordRoutes{{
      {"snapshot", "/website/<website>"},
      {"update", "/website/update"},
  }};
  static constexpr std::string_view kParam = "website";
  static constexpr auto kRead = &core::WebsiteApi::websitesSpecificWebsiteSnapshot;

  static constexpr std::string_view kCreateFailed =
      "Error Occurred attempting to create a website on an asset /websites/create";
  static constexpr std::string_view kDeleteFailed =
      "Error Occurred attempting to delete a website on an asset /websites/delete";
  static constexpr std::string_view kSnapshotFailed = "Error Occurred getting a Snapshot of your websites.";
  static constexpr std::string_view kUpdateFailed = "Error Occurred when updating a Website.";
  static constexpr std::string_view kNotFound = "Website was not found.";

  // Bounds on what one request may add (a seed, a posted website, a website seeded with an asset).
  static constexpr std::string_view kPlural = "websites";
  static size_t maxPerAsset() { return InputLimits::current().maxWebsitesPerAsset; }
  static size_t heldBy(const core::Asset& asset) { return asset.websites ? asset.websites->iterable->size() : 0; }
  // `kept`: the website as stored, whose texts may come back unchanged.
  template <class T>
  static void requireWithinBounds(const T& website, const std::optional<Row>& kept = std::nullopt) {
    requireLengthAtMost("A website's name", *website.name, InputLimits::current().maxWebsiteNameLength,
                        keptText(kept, &Row::name));
    requireLengthAtMost("A website's URL", *website.url, InputLimits::current().maxWebsiteUrlLength,
                        keptText(kept, &Row::url));
  }

  // A new website from its seed; created and updated are both `now`, the mechanism MANUAL
  // unless the seed names one.
  static core::Website fromSeed(const core::SeededWebsite& seed, std::string id, core::FlattenedAsset asset,
                                std::optional<core::FlattenedFormat> format, const core::GroupedTimestamp& now);
};

}  // namespace kalvex::server

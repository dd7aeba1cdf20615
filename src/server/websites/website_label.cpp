/*
 * Builds a new website record from its seed. It copies the URL and name, stamps created and
 * updated with the same time, and uses MANUAL as the mechanism when the seed names none.
 */
#include "server/websites/website_label.h"

namespace kalvex::server {

core::Website WebsiteLabel::fromSeed(const core::SeededWebsite& seed, std::string id, core::FlattenedAsset asset,
                                     std::optional<core::FlattenedFormat> format, const core::GroupedTimestamp& now) {
  core::Website website;
  website.id = std::move(id);
  website.asset = std::move(asset);
  // The url and name are dereferenced, so the seed must carry both.
  website.url = *seed.url;
  website.name = *seed.name;
  website.format = std::move(format);
  website.created = now;
  website.updated = now;
  website.mechanism = seed.mechanism.value_or(core::MechanismEnum::MANUAL);
  return website;
}

}  // namespace kalvex::server

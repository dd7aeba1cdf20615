/*
 * Builds a new tag record from a seed, an asset, an optional format and one timestamp.
 */
#include "server/tags/tag_label.h"

namespace kalvex::server {

core::Tag TagLabel::fromSeed(const core::SeededTag& seed, std::string id, core::FlattenedAsset asset,
                             std::optional<core::FlattenedFormat> format, const core::GroupedTimestamp& now) {
  core::Tag tag;
  tag.id = std::move(id);
  // The seed must carry text, because it is read here without a check.
  tag.text = *seed.text;
  tag.mechanism = seed.mechanism.value_or(core::MechanismEnum::MANUAL);
  tag.asset = std::move(asset);
  tag.format = std::move(format);
  tag.created = now;
  tag.updated = now;
  return tag;
}

}  // namespace kalvex::server

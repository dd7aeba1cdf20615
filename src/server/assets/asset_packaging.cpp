/*
 * Builds in memory, without storing anything, the records for a new asset: the asset with its tags
 * and websites, each format paired with a reference holding its flattened form, and the flattened
 * asset those records embed. packageFormat takes the flattened asset as an argument, so a caller
 * needs packageFlattenedAsset's result before packaging formats. packageAsset derives the
 * flattened asset itself from its own arguments. Each record names kAssetCreator and uses the one
 * created timestamp for every time field.
 */
#include "server/assets/asset_packaging.h"

#include "core/model/flattening.h"
#include "database/uuid.h"

namespace kalvex::server {

// The flattened form names formats only by id, in the order of formatIds; an empty vector gives an
// empty list.
core::FlattenedAsset packageFlattenedAsset(const std::optional<std::string>& description,
                                           const std::vector<std::string>& formatIds, const std::string& assetId,
                                           core::MechanismEnum mechanism, const std::optional<std::string>& name,
                                           const std::string& originalId, const core::FlattenedPreview& preview,
                                           const core::GroupedTimestamp& created) {
  core::FlattenedFormats formats;
  for (const auto& id : formatIds) formats.iterable->push_back(core::ReferencedFormat{.id = id});
  // Created, updated, synced and deleted all take the one created value.
  return core::FlattenedAsset{.id = assetId,
                              .name = name,
                              .description = description,
                              .creator = std::string(kAssetCreator),
                              .created = created,
                              .updated = created,
                              .synced = created,
                              .deleted = created,
                              .formats = formats,
                              .preview = preview,
                              .original = originalId,
                              .mechanism = mechanism};
}

// Returns the format together with a reference that boxes the format's flattened copy. file and
// fragment are moved in, and either may be empty.
PackagedFormat packageFormat(const core::Analysis& analysis, const core::Application& application,
                             const core::FlattenedAsset& asset, const core::ByteDescriptor& bytes,
                             const core::Classification& classification, core::Ext ext, const std::string& id,
                             core::Role role, const core::GroupedTimestamp& created,
                             std::optional<core::FileFormat> file, std::optional<core::FragmentFormat> fragment) {
  core::Format format{.id = id,
                      .creator = std::string(kAssetCreator),
                      .classification = classification,
                      .role = role,
                      .ext = ext,
                      .application = application,
                      .asset = asset,
                      .bytes = bytes,
                      .created = created,
                      .updated = created,
                      .deleted = created,
                      .synced = created,
                      .fragment = std::move(fragment),
                      .file = std::move(file),
                      .analysis = analysis};
  // Flattened from the finished format, analysis included, before any move below, so the reference
  // matches the format returned.
  core::FlattenedFormat flattened = core::flattened(format);
  core::ReferencedFormat reference{.id = id, .reference = record::Box<core::FlattenedFormat>(std::move(flattened))};
  return PackagedFormat{std::move(format), std::move(reference)};
}

// The asset keeps its formats and preview in full. Its tags and websites instead embed a flattened
// form built from the format ids and the flattened preview.
core::Asset packageAsset(const std::optional<std::string>& description, const core::AssetFormats& formats,
                         const std::string& assetId, core::MechanismEnum mechanism,
                         const std::optional<std::string>& name, const core::ReferencedFormat& original,
                         const core::Preview& preview, const std::vector<core::SeededAssetTag>& tags,
                         const core::GroupedTimestamp& created, const std::vector<core::SeededAssetWebsite>& websites) {
  std::vector<std::string> formatIds;
  // Each format must carry an id, because it is dereferenced here; the same holds for original.id
  // below.
  for (const auto& f : formats.iterable) formatIds.push_back(*f.id);
  const core::FlattenedPreview flatPreview = core::flattened(preview);
  // Each tag and website embeds the same flattened asset: made once, copied into each.
  const core::FlattenedAsset flattened =
      packageFlattenedAsset(description, formatIds, assetId, mechanism, name, *original.id, flatPreview, created);
  core::Tags packagedTags;
  for (const auto& t : tags) {
    // Each tag gets a fresh random id, so packaging the same seed twice gives different tag ids. A
    // seed tag without a mechanism becomes MANUAL.
    packagedTags.iterable->push_back(core::Tag{.id = database::randomUuidV4(),
                                               .text = t.text,
                                               .mechanism = t.mechanism.value_or(core::MechanismEnum::MANUAL),
                                               .asset = flattened,
                                               .created = created,
                                               .updated = created});
  }
  core::Websites packagedWebsites;
  for (const auto& w : websites) {
    // Websites follow the tag rule: a fresh id each time, and MANUAL when the seed gives no
    // mechanism.
    packagedWebsites.iterable->push_back(core::Website{.id = database::randomUuidV4(),
                                                       .asset = flattened,
                                                       .url = w.url,
                                                       .name = w.name,
                                                       .created = created,
                                                       .updated = created,
                                                       .mechanism = w.mechanism.value_or(core::MechanismEnum::MANUAL)});
  }
  return core::Asset{.id = assetId,
                     .name = name,
                     .description = description,
                     .creator = std::string(kAssetCreator),
                     .created = created,
                     .updated = created,
                     .synced = created,
                     .deleted = created,
                     .formats = formats,
                     .preview = preview,
                     .original = original,
                     .mechanism = mechanism,
                     .websites = packagedWebsites,
                     .tags = packagedTags};
}

}  // namespace kalvex::server

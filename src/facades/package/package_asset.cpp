// Assets (full and flattened) and shares.
#include <algorithm>

#include "facades/facade_error.h"
#include "facades/package/package.h"
#include "facades/package/package_pass.h"

namespace kalvex::storage {
namespace {

// Identifiers in the rows' order, which fixes the order of the key lists and record lists built
// from them.
template <class Row>
std::vector<std::string> idsOf(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Throws NoElementError when no row has the identifier, for example an asset whose original is not
// among its own formats.
const MoorFormat& findFormat(const std::vector<MoorFormat>& rows, const std::string& id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const MoorFormat& r) { return r.id == id; });
  if (it == rows.end()) throw NoElementError();
  return *it;
}

// A reference that carries the format's flattened record as well as its identifier.
core::ReferencedFormat referenced(Database& db, const MoorFormat& row, std::string_view mode) {
  return core::ReferencedFormat{.id = row.id, .reference = record::Box<core::FlattenedFormat>(Package::flattenedFormat(db, row, mode))};
}

// The fields both forms copy from the row itself.
template <class A>
A withRowFields(const MoorAsset& row, std::string_view mode) {
  // created and updated are always set. synced, deleted and interacted stay absent when the row's
  // values are null, and a null mechanism reads as MANUAL.
  A out;
  out.id = row.id;
  out.name = row.name;
  out.description = row.description;
  out.creator = row.creator;
  out.created = Package::groupedTimestamp(row.created, mode);
  out.updated = Package::groupedTimestamp(row.updated, mode);
  out.synced = groupedTimestamp(row.synced, mode);
  out.deleted = groupedTimestamp(row.deleted, mode);
  out.mechanism = row.mechanism.value_or(core::MechanismEnum::MANUAL);
  out.interacted = groupedTimestamp(row.interacted, mode);
  return out;
}

}  // namespace

core::FlattenedAsset Package::flattenedAsset(const MoorAsset& row, Database& db, std::string_view mode,
                                             const KeyList& formatKeys, const KeyList& websiteKeys,
                                             const KeyList& tagKeys) {
  requireLocal(mode, "Cloud not implemented yet for FormatDatabaseFacade(_packageFlattenedAsset)");
  // Inside a pass, a second request for the same asset returns a copy of the first result without
  // any reads.
  if (const auto* kept = PackagePass::find<core::FlattenedAsset>(row.id)) return *kept;
  // A given key list is used as is, in its own order, instead of reading the asset's rows of that
  // kind.
  const auto formats = formatKeys ? *formatKeys : idsOf(db.getAssetFormats(row.id));
  const auto websites = websiteKeys ? *websiteKeys : idsOf(db.getAssetWebsites(row.id));
  const auto tags = tagKeys ? *tagKeys : idsOf(db.getAssetTags(row.id));

  auto out = withRowFields<core::FlattenedAsset>(row, mode);
  core::FlattenedFormats flattenedFormats;
  // Each format is read again by identifier. formats is always set, even when empty, whereas
  // websites and tags below stay absent when the asset has none.
  for (const auto& id : formats) flattenedFormats.iterable->push_back(referenced(db, db.getFormat(id), mode));
  out.formats = std::move(flattenedFormats);
  out.preview = row.preview;
  out.original = row.original;
  if (row.share) out.share = flattenedShare(db.getShare(*row.share), mode);
  if (!websites.empty()) {
    core::FlattenedWebsites list;
    for (const auto& id : websites) {
      list.iterable->push_back(core::ReferencedWebsite{
          .id = id, .reference = record::Box<core::FlattenedWebsite>(flattenedWebsite(mode, db.getWebsite(id)))});
    }
    out.websites = std::move(list);
  }
  if (!tags.empty()) {
    core::FlattenedTags list;
    for (const auto& id : tags) {
      list.iterable->push_back(
          core::ReferencedTag{.id = id, .reference = record::Box<core::FlattenedTag>(flattenedTag(db.getTag(id), mode))});
    }
    out.tags = std::move(list);
  }
  // Kept only once complete: if a read above throws, nothing is left in the pass.
  PackagePass::keep(row.id, out);
  return out;
}

core::Asset Package::asset(const MoorAsset& row, Database& db, std::string_view mode) {
  requireLocal(mode, "Cloud AssetsFacade(_packageAsset) not implemented");
  // The pass lasts for the whole call, so the flattened asset and the formats built here and by
  // the nested packaging are each built once.
  PackagePass pass;
  const auto formatRows = db.getAssetFormats(row.id);
  // The format rows already read are passed as keys, which spares flattenedAsset a second read of
  // them.
  core::FlattenedAsset flat = flattenedAsset(row, db, mode, idsOf(formatRows));
  const MoorFormat& originalRow = findFormat(formatRows, row.original);
  // The preview's base must be set. The base, the original and any overlay must each be among the
  // asset's formats, or NoElementError is raised.
  const MoorFormat& baseRow = findFormat(formatRows, *row.preview.base);
  const MoorFormat* overlayRow = row.preview.overlay ? &findFormat(formatRows, *row.preview.overlay) : nullptr;

  core::AssetFormats formats;
  formats.asset = flat;
  // Passing the asset row spares each format a read of it.
  for (const auto& f : formatRows) formats.iterable.push_back(format(db, f, mode, &row));
  const auto websiteIds = idsOf(db.getAssetWebsites(row.id));
  const auto tagIds = idsOf(db.getAssetTags(row.id));

  auto out = withRowFields<core::Asset>(row, mode);
  out.formats = std::move(formats);
  core::Preview preview;
  preview.base = referenced(db, baseRow, mode);
  if (overlayRow) preview.overlay = referenced(db, *overlayRow, mode);
  out.preview = std::move(preview);
  out.original = referenced(db, originalRow, mode);
  // The full share embeds the flattened asset built above rather than packaging it again.
  if (row.share) out.share = share(flat, db.getShare(*row.share), mode);
  if (!websiteIds.empty()) {
    core::Websites list;
    for (const auto& id : websiteIds) list.iterable->push_back(website(db, mode, db.getWebsite(id), &row));
    out.websites = std::move(list);
  }
  if (!tagIds.empty()) {
    core::Tags list;
    for (const auto& id : tagIds) list.iterable->push_back(tag(db, db.getTag(id), mode, &row));
    out.tags = std::move(list);
  }
  return out;
}

core::FlattenedShare Package::flattenedShare(const MoorShare& row, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. FlattenedShare(_packageShare)");
  return core::FlattenedShare{.id = row.id, .asset = row.asset, .user = row.user, .link = row.link};
}

// Neither share form reads the database; the full one takes the asset its caller has already
// flattened.
core::Share Package::share(const core::FlattenedAsset& asset, const MoorShare& row, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. PackageShare(_packageShare)");
  return core::Share{.id = row.id, .user = row.user, .asset = asset, .link = row.link};
}

}  // namespace kalvex::storage

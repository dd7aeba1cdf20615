// Tags and websites: full (flattened asset and format) and flattened (references only).
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {
namespace {

// What a full tag and a full website share: the flattened asset and the optional format.
template <class Row>
core::FlattenedAsset assetOf(Database& db, const Row& row, std::string_view mode, const MoorAsset* moorAsset) {
  // A caller that already has the asset row passes it in, which skips reading row.asset.
  return Package::flattenedAsset(moorAsset ? *moorAsset : db.getAsset(row.asset), db, mode);
}

template <class Row>
std::optional<core::FlattenedFormat> formatOf(Database& db, const Row& row, std::string_view mode,
                                              const MoorFormat* moorFormat) {
  // No format column gives no format; otherwise the format goes through flattenedFormat, so a live
  // PackagePass can hand back a kept copy.
  if (!row.format) return std::nullopt;
  return Package::flattenedFormat(db, moorFormat ? *moorFormat : db.getFormat(*row.format), mode);
}

template <class Row>
std::optional<core::ReferencedFormat> formatReference(const Row& row) {
  // Only the id is taken, so flattened labels make no format read.
  if (!row.format) return std::nullopt;
  return core::ReferencedFormat{.id = *row.format};
}

}  // namespace

// The full tag flattens both its asset and its format, and reads each one unless the caller's row
// is given.
core::Tag Package::tag(Database& db, const MoorTag& row, std::string_view mode, const MoorAsset* moorAsset,
                       const MoorFormat* moorFormat) {
  requireLocal(mode, "Cloud (Package.tag) not implemented");
  core::Tag out;
  out.id = row.id;
  out.text = row.tagText;
  out.mechanism = row.mechanism;
  out.asset = assetOf(db, row, mode, moorAsset);
  // Created and updated are required stamps and go to the member overload.
  out.created = groupedTimestamp(row.created, mode);
  out.updated = groupedTimestamp(row.updated, mode);
  out.format = formatOf(db, row, mode, moorFormat);
  // Qualified to reach the namespace overload that takes an optional, which gives nothing for a
  // tag that was never deleted.
  out.deleted = storage::groupedTimestamp(row.deleted, mode);
  return out;
}

// Built like a tag, with url and name in place of the text; unlike tag, the mode comes second
// among the parameters.
core::Website Package::website(Database& db, std::string_view mode, const MoorWebsite& row, const MoorAsset* moorAsset,
                               const MoorFormat* moorFormat) {
  requireLocal(mode, "Cloud (Package.website) not implemented");
  core::Website out;
  out.id = row.id;
  out.url = row.url;
  out.name = row.name;
  out.mechanism = row.mechanism;
  out.asset = assetOf(db, row, mode, moorAsset);
  out.format = formatOf(db, row, mode, moorFormat);
  out.created = groupedTimestamp(row.created, mode);
  out.updated = groupedTimestamp(row.updated, mode);
  out.deleted = storage::groupedTimestamp(row.deleted, mode);
  return out;
}

// Needs no store: the asset and the format are referenced by id from the row alone.
core::FlattenedTag Package::flattenedTag(const MoorTag& row, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.flattenedTag) not implemented");
  core::FlattenedTag out;
  out.id = row.id;
  out.text = row.tagText;
  out.mechanism = row.mechanism;
  out.asset = core::ReferencedAsset{.id = row.asset};
  out.created = groupedTimestamp(row.created, mode);
  out.updated = groupedTimestamp(row.updated, mode);
  out.format = formatReference(row);
  out.deleted = storage::groupedTimestamp(row.deleted, mode);
  return out;
}

// Takes the mode before the row, unlike flattenedTag, and likewise makes no store read.
core::FlattenedWebsite Package::flattenedWebsite(std::string_view mode, const MoorWebsite& row) {
  requireLocal(mode, "Cloud (Package.flattenedWebsite) not implemented");
  core::FlattenedWebsite out;
  out.id = row.id;
  out.asset = core::ReferencedAsset{.id = row.asset};
  out.name = row.name;
  out.url = row.url;
  out.format = formatReference(row);
  out.created = groupedTimestamp(row.created, mode);
  out.updated = groupedTimestamp(row.updated, mode);
  out.deleted = storage::groupedTimestamp(row.deleted, mode);
  out.mechanism = row.mechanism;
  return out;
}

}  // namespace kalvex::storage

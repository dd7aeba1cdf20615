// Full and flattened formats, grouped timestamps, byte descriptors and the language-name table.
#include "core/model/role.h"
#include "facades/facade_error.h"
#include "facades/content/content_file.h"
#include "database/language_ext.h"
#include "facades/package/package.h"
#include "facades/package/package_pass.h"
#include "facades/package/readable_text.h"

namespace kalvex::storage {
namespace {

// A role text that does not parse falls back to BOTH instead of failing the package.
core::Role roleOf(const MoorFormat& row) { return record::fromWire<core::Role>(row.role).value_or(core::Role::BOTH); }

// Unlike the role, an ext that does not parse fails the whole package; `form` only names the
// caller's form in the message.
core::Ext extOf(const MoorFormat& row, std::string_view form) {
  auto ext = record::fromWire<core::Ext>(row.ext);
  if (!ext) {
    throw FacadeError("Error Occurred mapping a format ext to the Format Ext Enum " + row.ext + ". " + std::string(form) +
                      " Package.");
  }
  return *ext;
}

// The fields both forms share: everything but asset, analysis, websites and tags.
template <class F>
F commonFields(Database& db, const MoorFormat& row, std::string_view mode, const core::Application& application) {
  // The data directory is read once, and both content paths below are joined onto it.
  const std::string dir = db.dataDirectory().string();
  F out;
  out.id = row.id;
  out.creator = row.creator;
  out.classification = row.classification;
  out.icon = row.icon;
  out.role = roleOf(row);
  out.application = application;
  out.bytes = byteDescriptor(row.bytes);
  // Created and updated are always present and take the member overload; synced and deleted are
  // optional and stay empty when their column is null.
  out.created = Package::groupedTimestamp(row.created, mode);
  out.updated = Package::groupedTimestamp(row.updated, mode);
  out.synced = groupedTimestamp(row.synced, mode);
  out.deleted = groupedTimestamp(row.deleted, mode);
  out.cloud = row.cloud;
  // The path is made only from a column that names a file; an unsafe name fails the read.
  out.file = Package::file(db, row.file, row.id, row.file ? contentFilePath(dir, *row.file) : std::string(), mode);
  if (auto fragment = Package::fragment(row.classification, db, row.id, row.fragment,
                                        row.fragment ? contentFilePath(dir, *row.fragment) : std::string(), mode,
                                        row.bytes)) {
    out.fragment = *fragment;
  }
  return out;
}

}  // namespace

core::ByteDescriptor byteDescriptor(int64_t bytes) { return core::ByteDescriptor{.value = bytes, .readable = byteSizeText(bytes)}; }

core::GroupedTimestamp Package::groupedTimestamp(const DateTime& value, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. Package.GroupedTimestamp");
  return core::GroupedTimestamp{.value = value, .readable = PackagingClock::relativeText(value.millis())};
}

std::optional<core::GroupedTimestamp> groupedTimestamp(const std::optional<DateTime>& value, std::string_view mode) {
  if (!value) return std::nullopt;
  return Package::groupedTimestamp(*value, mode);
}

core::Format Package::format(Database& db, const MoorFormat& row, std::string_view mode, const MoorAsset* moorAsset) {
  requireLocal(mode, "Cloud not implemented yet for FormatsDatabaseFacade(_packageFormat) ");
  // Held for the whole call, so the flattened asset, tags and websites built below share one store
  // of flattened forms; if an outer pass already owns one, this pass adds to it.
  PackagePass pass;
  // A caller that already holds the asset row saves a read; the copy's address is handed to each
  // website and tag below.
  const MoorAsset assetRow = moorAsset ? *moorAsset : db.getAsset(row.asset);
  // The ext is checked before the application is read, so a bad ext fails first.
  const core::Ext ext = extOf(row, "Format");
  MoorApplication applicationRow;
  try {
    applicationRow = db.getApplication(row.application);
  } catch (const std::exception& e) {
    // Failures go through rethrowIfAnswered first, and whatever it lets through is rewrapped as
    // FacadeError with the cause's text.
    rethrowIfAnswered();
    throw FacadeError(
        "(FormatsFacade) Could not package our Format because the application was unable to be retrieved from the "
        "applications table. Error " +
        textForm(e) + ".");
  }
  const core::Application application = Package::application(applicationRow, mode);
  core::FlattenedAsset asset = flattenedAsset(assetRow, db, mode);
  core::Format out = commonFields<core::Format>(db, row, mode, application);
  out.ext = ext;
  out.asset = std::move(asset);
  if (row.analysis) out.analysis = Package::analysis(db.getAnalysis(*row.analysis), db, mode);
  if (auto rows = db.getFormatWebsites(row.id); !rows.empty()) {
    core::Websites websites;
    // Passing the asset and format rows lets each website reuse them instead of reading them
    // again; with no rows the field stays unset rather than holding an empty list.
    for (const auto& w : rows) websites.iterable->push_back(website(db, mode, w, &assetRow, &row));
    out.websites = std::move(websites);
  }
  if (auto rows = db.getFormatTags(row.id); !rows.empty()) {
    core::Tags tags;
    for (const auto& t : rows) tags.iterable->push_back(tag(db, t, mode, &assetRow, &row));
    out.tags = std::move(tags);
  }
  return out;
}

core::FlattenedFormat Package::flattenedFormat(Database& db, const MoorFormat& row, std::string_view mode) {
  requireLocal(mode, "Cloud AssetsFacade(_packageFlattenedFormat) not implemented");
  // Inside a pass, a format already flattened comes back as a copy, with no reads at all.
  if (const auto* kept = PackagePass::find<core::FlattenedFormat>(row.id)) return *kept;
  const core::Ext ext = extOf(row, "FlattenedFormat");
  MoorApplication applicationRow;
  try {
    applicationRow = db.getApplication(row.application);
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError(
        "(AssetsFacade) Could not package our FlattenedFormat because\n"
        "                  the application was unable to be retrieved from the applications\n"
        "                  table. Error " +
        textForm(e) + ".");
  }
  core::FlattenedFormat out = commonFields<core::FlattenedFormat>(db, row, mode, Package::application(applicationRow, mode));
  out.ext = ext;
  // Only the asset's id, not its flattened record, so flattening a format never flattens its
  // asset.
  out.asset = row.asset;
  if (row.analysis) out.analysis = flattenedAnalysis(db.getAnalysis(*row.analysis), db, mode);
  if (auto rows = db.getFormatWebsites(row.id); !rows.empty()) {
    core::FlattenedWebsites websites;
    // Websites and tags are referenced by id only.
    for (const auto& w : rows) websites.iterable->push_back(core::ReferencedWebsite{.id = w.id});
    out.websites = std::move(websites);
  }
  if (auto rows = db.getFormatTags(row.id); !rows.empty()) {
    core::FlattenedTags tags;
    for (const auto& t : rows) tags.iterable->push_back(core::ReferencedTag{.id = t.id});
    out.tags = std::move(tags);
  }
  // Kept only after every read has succeeded, so a failed build leaves nothing for later finds.
  PackagePass::keep(row.id, out);
  return out;
}

core::Ext ConvertStringToExt::convertStringToExt(std::string_view name) {
  // The name is mapped to its wire text by the namespace function and then parsed back into the
  // enum.
  return *record::fromWire<core::Ext>(storage::convertStringToExt(name));
}

}  // namespace kalvex::storage

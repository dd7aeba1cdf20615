#include "facades/assets_database_facade.h"

#include <unordered_map>

#include <spdlog/spdlog.h>

#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/package.h"
#include "facades/share_facades.h"

namespace kalvex::storage {

using database::MoorAsset;

namespace {

std::optional<DateTime> valueOf(const std::optional<core::GroupedTimestamp>& t) {
  return t ? t->value : std::nullopt;
}

}  // namespace

core::FlattenedPreview flattenedPreviewOf(const core::Preview& preview) {
  core::FlattenedPreview out{.base = *preview.base->id};
  if (preview.overlay) out.overlay = *preview.overlay->id;
  return out;
}

core::Assets AssetsDatabaseFacade::packageAssets(const std::vector<MoorAsset>& rows) {
  core::Assets out;
  for (const auto& row : rows) out.iterable->push_back(Package::asset(row, db_, mode_));
  std::reverse(out.iterable->begin(), out.iterable->end());
  return out;
}

core::Assets AssetsDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet.");
  return packageAssets(db_.allAssets());
}

std::vector<AssetsDatabaseFacade::Original> AssetsDatabaseFacade::originals() {
  requireLocal(mode_, "Cloud not implemented yet.");
  std::unordered_map<std::string, const database::MoorFormat*> formats;
  const auto formatRows = db_.all<database::MoorFormat>();
  for (const auto& f : formatRows) formats.emplace(f.id, &f);
  const auto assetRows = db_.allAssets();
  std::vector<Original> out;
  out.reserve(assetRows.size());
  for (auto row = assetRows.rbegin(); row != assetRows.rend(); ++row) {
    const auto found = formats.find(row->original);
    if (found == formats.end() || found->second->asset != row->id) throw NoElementError();
    out.push_back(Original{.created = row->created,
                           .generic = found->second->classification.generic.get(),
                           .ext = found->second->ext});
  }
  return out;
}

core::Asset AssetsDatabaseFacade::asset(const std::string& id) {
  requireLocal(mode_, "Cloud asset AssetsFacade not implemented");
  MoorAsset row;
  try {
    row = db_.getAsset(id);
  } catch (const std::exception& e) {
    throw FacadeError("Attempted to retrieve an asset from the Assets Facade but the Asset did not exist. Asset " + id +
                      " Error " + textForm(e));
  }
  return Package::asset(row, db_, mode_);
}

core::Asset AssetsDatabaseFacade::create(const core::Asset& asset) {
  const DateTime now = DateTime::now().toLocal();
  requireLocal(mode_, "Cloud not implemented yet.");
  try {
    db_.transaction([&] {
      MoorAsset row{.id = *asset.id,
                    .name = asset.name.value_or(""),
                    .creator = *asset.creator,
                    .preview = flattenedPreviewOf(*asset.preview),
                    .original = *asset.original->id,
                    .created = asset.created->value.value_or(now),
                    .updated = asset.updated->value.value_or(now),
                    .synced = valueOf(asset.synced),
                    .deleted = valueOf(asset.deleted),
                    .description = asset.description,
                    .mechanism = *asset.mechanism,
                    .interacted = valueOf(asset.interacted)};
      if (asset.share) row.share = *asset.share->id;
      try {
        db_.createAsset(row);
      } catch (const std::exception& e) {
        throw FacadeError("Failure to create asset on Moor, " + textForm(e));
      }
      for (const auto& format : asset.formats->iterable) FormatsDatabaseFacade::staticCreate(db_, format, mode_);
      // Websites and tags of a format came with that format.
      if (asset.websites) {
        for (const auto& w : *asset.websites->iterable) {
          if (!w.format) WebsitesDatabaseFacade::staticCreate(db_, mode_, w);
        }
      }
      if (asset.tags) {
        for (const auto& t : *asset.tags->iterable) {
          if (!t.format) TagsDatabaseFacade::staticCreate(db_, t, mode_);
        }
      }
    });
  } catch (const std::exception& e) {
    deleteOrphanContentFiles(asset);
    throw FacadeError("Asset Creation failed. Error: " + textForm(e));
  }
  return wrapFailure("Asset Creation failed. Error: ", [&] { return this->asset(*asset.id); });
}

void AssetsDatabaseFacade::deleteOrphanContentFiles(const core::Asset& asset) {
  auto& cache = FormatsDatabaseFacade::cache();
  for (const auto& format : asset.formats->iterable) {
    const std::string& id = *format.id;
    // A format of this id that is stored (another asset's) keeps its file and cache entries.
    if (!db_.where<database::MoorFormat>({{"id", id}}).empty()) continue;
    cache.fragments.erase(id);
    cache.files.erase(id);
    try {
      deleteContentFile(contentFilePath(db_.dataDirectory().string(), id));
    } catch (const std::exception& e) {
      spdlog::error("The content file of format {} of a failed creation could not be deleted: {}", id, e.what());
    }
  }
}

bool AssetsDatabaseFacade::remove(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet.");
  MoorAsset row;
  try {
    row = db_.getAsset(id);
  } catch (const std::exception&) {
    printLine("asset has already been removed.");
    return false;
  }
  return wrapFailure("Asset Deletion failed. Error: ", [&] {
    bool result = db_.deleteAsset(row) > 0;
    for (const auto& format : db_.getAssetFormats(id)) {
      if (!FormatsDatabaseFacade::staticDelete(db_, format.id, mode_)) result = false;
    }
    if (row.share) SharesDatabaseFacade::staticDelete(db_, *row.share, mode_);
    for (const auto& w : db_.getAssetWebsites(id)) {
      if (!w.format) WebsitesDatabaseFacade::staticDelete(db_, mode_, w.id);
    }
    for (const auto& t : db_.getAssetTags(id)) {
      if (!t.format) TagsDatabaseFacade::staticDelete(db_, t.id, mode_);
    }
    return result;
  });
}

Subject<core::Assets>& AssetsDatabaseFacade::stream() {
  if (!subscription_.active()) {
    subscription_ = db_.watchAssets().subscribe([this](const std::vector<MoorAsset>& rows) {
      // A failed packaging adds nothing for that change; the watch goes on.
      try {
        controller_.emit(packageAssets(rows));
      } catch (const std::exception& e) {
        spdlog::warn("The asset stream skipped a change: {}", textForm(e));
      }
    });
    return controller_;
  }
  controller_.emit(snapshot());
  return controller_;
}

core::Asset AssetDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. AssetDatabaseFacade(snapshot)");
  MoorAsset row;
  try {
    row = db_.getAsset(id);
  } catch (const std::exception& e) {
    throw FacadeError(
        "Unable to get the Asset Snapshot from the DB.The Asset Uid probably does not exist within the db. Asset: " + id +
        " \n Error: " + textForm(e));
  }
  return Package::asset(row, db_, mode_);
}

core::Asset AssetDatabaseFacade::update(const core::Asset& asset) {
  requireLocal(mode_, "Cloud not implemented yet. AssetDatabaseFacade(update)");
  MoorAsset row = db_.getAsset(*asset.id);
  if (asset.share) row.share = *asset.share->id;
  row.preview = flattenedPreviewOf(*asset.preview);
  row.name = asset.name.value_or("");
  if (asset.description) row.description = asset.description;
  if (asset.updated->value) row.updated = *asset.updated->value;
  if (auto v = valueOf(asset.synced)) row.synced = v;
  if (auto v = valueOf(asset.deleted)) row.deleted = v;
  if (auto v = valueOf(asset.interacted)) row.interacted = v;
  if (!db_.updateAsset(row)) printLine("No rows were affected by this opperation.");
  return Package::asset(db_.getAsset(*asset.id), db_, mode_);
}

}  // namespace kalvex::storage

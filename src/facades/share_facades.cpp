#include "facades/share_facades.h"

#include <algorithm>

#include "common/console_line.h"
#include "facades/analysis_facades.h"
#include "facades/content/damaged_content.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {
namespace {

core::Share packaged(database::Database& db, const database::MoorShare& row, std::string_view mode) {
  return Package::share(Package::flattenedAsset(db.getAsset(row.asset), db, mode), row, mode);
}

}  // namespace

core::Shares SharesDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet.");
  core::Shares out;
  // As in the other lists, the share of an asset whose content file is damaged is left out, not
  // the whole list; its own routes name the file.
  for (const auto& row : db_.allShares()) {
    if (auto share = unlessDamaged(row.asset, [&] { return packaged(db_, row, mode_); })) {
      out.iterable->push_back(std::move(*share));
    }
  }
  std::reverse(out.iterable->begin(), out.iterable->end());
  return out;
}

std::unique_ptr<database::SideReaders::View> SharesDatabaseFacade::snapshotView() {
  requireLocal(mode_, "Cloud not implemented yet.");
  return packagingView(db_, db_.rowCount<database::MoorShare>());
}

PackagedTexts SharesDatabaseFacade::snapshotTexts(std::unique_ptr<database::SideReaders::View> view) {
  PackagedTexts made = packageTexts<database::MoorShare>(
      db_, std::move(view), [&](const database::MoorShare& row) { return unlessDamaged(row.asset, [&] { return packaged(db_, row, mode_); }); });
  std::reverse(made.texts.begin(), made.texts.end());
  return made;
}

// An asset's text holds the share its row names; the list is the newest first.
const HeldList kHeldShares{
    .table = database::MoorShare::kTableName,
    .sql = "SELECT s.id, s.asset, EXISTS (SELECT 1 FROM moor_assets a WHERE a.id = s.asset AND a.share = s.id) FROM "
           "moor_shares s ORDER BY s.rowid DESC;",
    .in = {.key = "share", .listed = false}};

HeldRecords SharesDatabaseFacade::held() { return HeldRecords(db_, kHeldShares); }

core::Share SharesDatabaseFacade::create(const core::FlattenedShare& share) {
  requireLocal(mode_, "Cloud not implemented yet. SharesFacade(create)");
  return wrapFailure("Error creating Share. SharesFacade: ", [&] {
    auto asset = db_.getAsset(*share.asset);
    const auto existing = asset.share;
    if (!existing) {
      db_.createShare(database::MoorShare{.id = *share.id, .asset = *share.asset, .user = *share.user, .link = *share.link});
      asset.share = *share.id;
      db_.updateAsset(asset);
    }
    const auto row = db_.getShare(existing ? *existing : *share.id);
    return Package::share(Package::flattenedAsset(db_.getAsset(*share.asset), db_, mode_), row, mode_);
  });
}

bool SharesDatabaseFacade::staticDelete(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. SharesDatabaseFacade(delete)");
  database::MoorShare row;
  const bool deleted = wrapFailure("Share Deletion failed. Error: ", [&] {
    row = db.getShare(id);
    return db.deleteShare(row) > 0;
  });
  try {
    clearColumn(db, db.getAsset(row.asset), "share");
  } catch (const std::exception&) {
    // The asset may be gone already; the share row is what this deletion answers for. A store
    // that cannot be read fails the deletion, as it would fail the share's own row.
    rethrowIfAnswered();
  }
  return deleted;
}

core::Share ShareDatabaseFacade::getShare(const std::string& id) { return packaged(db_, db_.getShare(id), mode_); }

core::Share ShareDatabaseFacade::snapshot(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet.");
  return getShare(id);
}

core::Share ShareDatabaseFacade::update(const core::Share& share) {
  requireLocal(mode_, "Cloud not implemented yet.");
  auto row = db_.getShare(*share.id);
  row.asset = *share.asset->id;
  row.user = *share.user;
  row.link = *share.link;
  if (!db_.updateShare(row)) printLine("No rows were affected by this opperation.");
  return getShare(*share.id);
}

}  // namespace kalvex::storage

// Share facades: the shared link of one asset, a row of its own plus the asset row's share
// column. SharesDatabaseFacade: all shares, create (sets the column), delete (clears it).
// ShareDatabaseFacade: one share, read and changed.
#pragma once

#include <string>
#include <string_view>

#include "core/model/flattened_share.h"
#include "core/model/share.h"
#include "core/model/shares.h"
#include "database/database.h"
#include "facades/package/held_records.h"
#include "facades/package/packaged_texts.h"

namespace kalvex::storage {

class SharesDatabaseFacade {
 public:
  SharesDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Shares snapshot();
  // The same list in two steps, so that it is made off the loop: a view of the store taken on
  // the loop (nothing when the loop must make the list itself), then each share's text, in the
  // list's order, made anywhere.
  std::unique_ptr<database::SideReaders::View> snapshotView();
  PackagedTexts snapshotTexts(std::unique_ptr<database::SideReaders::View> view);
  // The list's records as their assets' texts hold them (held_records.h).
  HeldRecords held();
  core::Share create(const core::FlattenedShare& share);
  bool remove(const std::string& id) { return staticDelete(db_, id, mode_); }
  static bool staticDelete(database::Database& db, const std::string& id, std::string_view mode);

 private:
  database::Database& db_;
  std::string mode_;
};

class ShareDatabaseFacade {
 public:
  ShareDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Share snapshot(const std::string& id);
  core::Share update(const core::Share& share);

 private:
  core::Share getShare(const std::string& id);

  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage

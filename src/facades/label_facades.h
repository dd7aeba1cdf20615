// Tag and website facades. A tag and a website are twins: both belong to one asset and
// optionally one format, and both are created, deleted, listed and updated the same way, so one
// generic store (LabelStore) serves both through a small traits table (label_traits.h).
//
// TagsDatabaseFacade / WebsitesDatabaseFacade: the collections (create, delete, snapshot).
// TagDatabaseFacade / WebsiteDatabaseFacade: one record (snapshot, update).
#pragma once

#include <string>
#include <string_view>

#include "core/model/tag.h"
#include "core/model/tags.h"
#include "core/model/website.h"
#include "core/model/websites.h"
#include "database/database.h"
#include "facades/package/held_records.h"
#include "facades/package/packaged_texts.h"

namespace kalvex::storage {

struct TagTraits;
struct WebsiteTraits;

template <class Traits>
struct LabelStore {
  using Record = typename Traits::Record;
  using List = typename Traits::List;
  static Record create(database::Database& db, const Record& record, std::string_view mode);
  static bool remove(database::Database& db, const std::string& id, std::string_view mode);
  static List snapshot(database::Database& db, std::string_view mode);
  // The same list in two steps, so that it is made off the loop: a view of the store taken on
  // the loop (nothing when the loop must make the list itself), then each label's text, made
  // anywhere; the texts joined in the list's frame are the text of snapshot's list.
  static std::unique_ptr<database::SideReaders::View> snapshotView(database::Database& db, std::string_view mode);
  static PackagedTexts snapshotTexts(database::Database& db, std::unique_ptr<database::SideReaders::View> view,
                                     std::string_view mode);
  // The list's records as its assets' texts hold them (held_records.h).
  static const HeldList kHeld;
  static Record read(database::Database& db, const std::string& id, std::string_view mode);
  static Record update(database::Database& db, const Record& record, std::string_view mode);
};

class TagsDatabaseFacade {
 public:
  TagsDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  static core::Tag staticCreate(database::Database& db, const core::Tag& tag, std::string_view mode);
  static bool staticDelete(database::Database& db, const std::string& id, std::string_view mode);
  core::Tags snapshot();
  std::unique_ptr<database::SideReaders::View> snapshotView();
  PackagedTexts snapshotTexts(std::unique_ptr<database::SideReaders::View> view);
  HeldRecords held();
  core::Tag create(const core::Tag& tag) { return staticCreate(db_, tag, mode_); }
  bool remove(const std::string& id) { return staticDelete(db_, id, mode_); }

 private:
  database::Database& db_;
  std::string mode_;
};

class WebsitesDatabaseFacade {
 public:
  WebsitesDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  static core::Website staticCreate(database::Database& db, std::string_view mode, const core::Website& website);
  static bool staticDelete(database::Database& db, std::string_view mode, const std::string& id);
  core::Websites snapshot();
  std::unique_ptr<database::SideReaders::View> snapshotView();
  PackagedTexts snapshotTexts(std::unique_ptr<database::SideReaders::View> view);
  HeldRecords held();
  core::Website create(const core::Website& website) { return staticCreate(db_, mode_, website); }
  bool remove(const std::string& id) { return staticDelete(db_, mode_, id); }

 private:
  database::Database& db_;
  std::string mode_;
};

class TagDatabaseFacade {
 public:
  TagDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  static core::Tag staticUpdate(database::Database& db, const core::Tag& tag, std::string_view mode);
  core::Tag snapshot(const std::string& id);
  core::Tag update(const core::Tag& tag) { return staticUpdate(db_, tag, mode_); }

 private:
  database::Database& db_;
  std::string mode_;
};

class WebsiteDatabaseFacade {
 public:
  WebsiteDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  static core::Website staticUpdate(database::Database& db, std::string_view mode, const core::Website& website);
  core::Website snapshot(const std::string& id);
  core::Website update(const core::Website& website) { return staticUpdate(db_, mode_, website); }

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage

/*
 * Implements tag and website storage once, as LabelStore templated on a traits struct, and exposes
 * it through four thin facades. Each traits struct supplies the record, row and list types, its
 * message texts, its held-list key and query, its own columns and its packaging call. create and
 * update write a row, then read it back by id and package it. remove reads the row first and
 * treats an unreadable one as already gone. snapshot and the two-step snapshotView and
 * snapshotTexts package every row, leaving out labels whose asset's content is damaged.
 */
#include "facades/label_facades.h"

#include "common/console_line.h"
#include "facades/content/damaged_content.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {

// What differs between tags and websites: types, texts, and the columns of their own.
struct TagTraits {
  using Record = core::Tag;
  using Row = database::MoorTag;
  using List = core::Tags;
  // Each text goes to one LabelStore step: the mode texts to requireLocal, kStamps to create's
  // FacadeError, kMissing to remove's log line and kDeleteFailed to wrapFailure.
  static constexpr std::string_view kCreateMode = "Cloud not implemented yet for TagsDatabaseFacade(create)";
  static constexpr std::string_view kStamps =
      "Attempted to Create A Tag, but failed because the updated or created time stamp did not include a value.";
  static constexpr std::string_view kDeleteMode = "Cloud not implemented yet. TagsDatabaseFacade(delete)";
  static constexpr std::string_view kMissing = "attempted to get a tag but it no longer exists. error: ";
  static constexpr std::string_view kDeleteFailed = "Tag Deletion failed. Error: ";
  static constexpr std::string_view kSnapshotMode = "Cloud not implemented yet for TagsDatabaseFacade(snapshot)";
  // Used by read, while snapshot and snapshotView use kSnapshotMode; they differ only in text.
  static constexpr std::string_view kReadMode = "Cloud not implemented yet for TagDatabaseFacade(snapshot)";
  static constexpr std::string_view kUpdateMode = "Cloud/Local not implemented yet for TagDatabaseFacade(update)";
  static constexpr std::string_view kHeldKey = "tags";
  // Yields each tag's id, its asset id, and whether an asset row with that id exists, in rowid
  // order; it reaches callers through kHeld.
  static constexpr std::string_view kHeldSql =
      "SELECT l.id, l.asset, EXISTS (SELECT 1 FROM moor_assets a WHERE a.id = l.asset) FROM moor_tags l ORDER BY "
      "l.rowid;";
  // The tag record's text must be present, as it is dereferenced.
  static void ownColumns(Row& row, const Record& r) { row.tagText = *r.text; }
  // The traits hide the differing argument order of Package::tag and Package::website.
  static Record package(database::Database& db, const Row& row, std::string_view mode) {
    return Package::tag(db, row, mode);
  }
};

struct WebsiteTraits {
  using Record = core::Website;
  using Row = database::MoorWebsite;
  using List = core::Websites;
  static constexpr std::string_view kCreateMode = "Cloud not implemented yet for WebsitesDatabaseFacade(create)";
  static constexpr std::string_view kStamps =
      "Attempted to Create A website, but failed because the updated or created time stamp did not include a value.";
  static constexpr std::string_view kDeleteMode = "Cloud not implemented yet. WebsitesDatabaseFacade(delete)";
  static constexpr std::string_view kMissing = "attempted to get a website but it no longer exists. error: ";
  static constexpr std::string_view kDeleteFailed = "Website Deletion failed. Error: ";
  static constexpr std::string_view kSnapshotMode = "Cloud not implemented yet for WebsitesDatabaseFacade(snapshot)";
  static constexpr std::string_view kReadMode = "Cloud not implemented yet for WebsiteDatabaseFacade(snapshot)";
  static constexpr std::string_view kUpdateMode = "Cloud/Local not implemented yet for WebsiteDatabaseFacade(update)";
  static constexpr std::string_view kHeldKey = "websites";
  static constexpr std::string_view kHeldSql =
      "SELECT l.id, l.asset, EXISTS (SELECT 1 FROM moor_assets a WHERE a.id = l.asset) FROM moor_websites l ORDER "
      "BY l.rowid;";
  // Both url and name must be present on the website record.
  static void ownColumns(Row& row, const Record& r) {
    row.url = *r.url;
    row.name = *r.name;
  }
  static Record package(database::Database& db, const Row& row, std::string_view mode) {
    return Package::website(db, mode, row);
  }
};

template <class Traits>
typename Traits::Record LabelStore<Traits>::create(database::Database& db, const Record& record, std::string_view mode) {
  requireLocal(mode, Traits::kCreateMode);
  // Checked before any write, so a record missing either time leaves the store untouched.
  if (!record.created->value || !record.updated->value) throw FacadeError(std::string(Traits::kStamps));
  // Value-initialised, so format and deleted keep their defaults when the record has none.
  typename Traits::Row row{};
  row.id = *record.id;
  Traits::ownColumns(row, record);
  row.mechanism = *record.mechanism;
  row.asset = *record.asset->id;
  row.created = *record.created->value;
  row.updated = *record.updated->value;
  if (record.format) row.format = *record.format->id;
  if (record.deleted) row.deleted = record.deleted->value;
  db.insert(row);
  // Read back by id, so the caller gets the row as stored.
  return Traits::package(db, db.template single<typename Traits::Row>({{"id", *record.id}}), mode);
}

template <class Traits>
bool LabelStore<Traits>::remove(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, Traits::kDeleteMode);
  typename Traits::Row row;
  try {
    row = db.template single<typename Traits::Row>({{"id", id}});
  } catch (const std::exception& e) {
    // When it does not rethrow, the failure is logged and the removal of an unknown id counts as
    // done.
    rethrowIfAnswered();  // a row that cannot be read is not a row already deleted
    printLine(std::string(Traits::kMissing) + textForm(e));
    return true;
  }
  // The lambda yields false when the store removed no row, unlike a missing row above, which
  // returns true.
  return wrapFailure(Traits::kDeleteFailed, [&] { return db.remove(row) > 0; });
}

template <class Traits>
typename Traits::List LabelStore<Traits>::snapshot(database::Database& db, std::string_view mode) {
  requireLocal(mode, Traits::kSnapshotMode);
  typename Traits::List out;
  // As in the asset listing, a label whose asset's content file is damaged is left out, not the
  // whole collection; its own route names the file.
  for (const auto& row : db.template all<typename Traits::Row>()) {
    // unlessDamaged yields an empty optional for a damaged asset, and the label is then skipped.
    auto packaged = unlessDamaged(row.asset, [&] { return Traits::package(db, row, mode); });
    if (packaged) out.iterable->push_back(std::move(*packaged));
  }
  return out;
}

template <class Traits>
std::unique_ptr<database::SideReaders::View> LabelStore<Traits>::snapshotView(database::Database& db,
                                                                             std::string_view mode) {
  requireLocal(mode, Traits::kSnapshotMode);
  // Only the row count is passed; the view itself comes from packagingView.
  return packagingView(db, db.template rowCount<typename Traits::Row>());
}

template <class Traits>
PackagedTexts LabelStore<Traits>::snapshotTexts(database::Database& db,
                                                std::unique_ptr<database::SideReaders::View> view,
                                                std::string_view mode) {
  // Each row is packaged exactly as snapshot packages it, so the joined texts match snapshot's
  // list.
  return packageTexts<typename Traits::Row>(db, std::move(view), [&](const typename Traits::Row& row) {
    return unlessDamaged(row.asset, [&] { return Traits::package(db, row, mode); });
  });
}

// A label belongs to one asset, whose text lists it among its own.
template <class Traits>
const HeldList LabelStore<Traits>::kHeld{
    .table = Traits::Row::kTableName, .sql = Traits::kHeldSql, .in = {.key = Traits::kHeldKey, .listed = true}};

template <class Traits>
typename Traits::Record LabelStore<Traits>::read(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, Traits::kReadMode);
  // One row, matched by id, packaged as the other operations package theirs.
  return Traits::package(db, db.template single<typename Traits::Row>({{"id", id}}), mode);
}

template <class Traits>
typename Traits::Record LabelStore<Traits>::update(database::Database& db, const Record& record, std::string_view mode) {
  requireLocal(mode, Traits::kUpdateMode);
  // Loaded first, so every column the record does not set keeps its stored value.
  auto row = db.template single<typename Traits::Row>({{"id", *record.id}});
  // The asset and format links stay as they were created; absent times keep the stored ones.
  Traits::ownColumns(row, record);
  row.mechanism = *record.mechanism;
  // For example, a record whose created value is absent keeps the stored created time.
  if (record.created->value) row.created = *record.created->value;
  if (record.updated->value) row.updated = *record.updated->value;
  // Only a present value is written, so update cannot clear a stored deletion time.
  if (record.deleted && record.deleted->value) row.deleted = record.deleted->value;
  // A replace that affected nothing is logged only; the stored row is still read back and
  // returned.
  if (!db.replace(row)) printLine("No rows were affected by this operation.");
  return Traits::package(db, db.template single<typename Traits::Row>({{"id", *record.id}}), mode);
}

// Explicit instantiations give the template bodies in this file code that the facade functions
// below can call.
template struct LabelStore<TagTraits>;
template struct LabelStore<WebsiteTraits>;

using Tags = LabelStore<TagTraits>;
using Websites = LabelStore<WebsiteTraits>;

core::Tag TagsDatabaseFacade::staticCreate(database::Database& db, const core::Tag& tag, std::string_view mode) {
  return Tags::create(db, tag, mode);
}
bool TagsDatabaseFacade::staticDelete(database::Database& db, const std::string& id, std::string_view mode) {
  return Tags::remove(db, id, mode);
}
core::Tags TagsDatabaseFacade::snapshot() { return Tags::snapshot(db_, mode_); }
std::unique_ptr<database::SideReaders::View> TagsDatabaseFacade::snapshotView() {
  return Tags::snapshotView(db_, mode_);
}
PackagedTexts TagsDatabaseFacade::snapshotTexts(std::unique_ptr<database::SideReaders::View> view) {
  return Tags::snapshotTexts(db_, std::move(view), mode_);
}

HeldRecords TagsDatabaseFacade::held() { return HeldRecords(db_, Tags::kHeld); }

// Websites take the mode before the record, whereas tags take it after.
core::Website WebsitesDatabaseFacade::staticCreate(database::Database& db, std::string_view mode,
                                                   const core::Website& website) {
  return Websites::create(db, website, mode);
}
bool WebsitesDatabaseFacade::staticDelete(database::Database& db, std::string_view mode, const std::string& id) {
  return Websites::remove(db, id, mode);
}
core::Websites WebsitesDatabaseFacade::snapshot() { return Websites::snapshot(db_, mode_); }
std::unique_ptr<database::SideReaders::View> WebsitesDatabaseFacade::snapshotView() {
  return Websites::snapshotView(db_, mode_);
}
PackagedTexts WebsitesDatabaseFacade::snapshotTexts(std::unique_ptr<database::SideReaders::View> view) {
  return Websites::snapshotTexts(db_, std::move(view), mode_);
}

HeldRecords WebsitesDatabaseFacade::held() { return HeldRecords(db_, Websites::kHeld); }

// Update goes through the static so that other code can call it without building a facade.
core::Tag TagDatabaseFacade::staticUpdate(database::Database& db, const core::Tag& tag, std::string_view mode) {
  return Tags::update(db, tag, mode);
}
core::Tag TagDatabaseFacade::snapshot(const std::string& id) { return Tags::read(db_, id, mode_); }

core::Website WebsiteDatabaseFacade::staticUpdate(database::Database& db, std::string_view mode,
                                                  const core::Website& website) {
  return Websites::update(db, website, mode);
}
core::Website WebsiteDatabaseFacade::snapshot(const std::string& id) { return Websites::read(db_, id, mode_); }

}  // namespace kalvex::storage

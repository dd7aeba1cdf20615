// AssetsDatabaseFacade: the collection of assets (snapshot, one asset, creation with all its
// formats in one transaction, deletion with everything below, and a broadcast stream that
// follows every change of the asset table). AssetDatabaseFacade: one asset, read and updated.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream.h"
#include "core/model/asset.h"
#include "core/model/assets.h"
#include "database/database.h"
#include "facades/content/content_file.h"
#include "facades/encoded_asset_cache.h"
#include "facades/kept_order.h"

namespace kalvex::storage {

class AssetsDatabaseFacade : public DecompressFile {
 public:
  AssetsDatabaseFacade(database::Database& db, std::string mode);
  AssetsDatabaseFacade(const AssetsDatabaseFacade&) = delete;
  AssetsDatabaseFacade& operator=(const AssetsDatabaseFacade&) = delete;
  ~AssetsDatabaseFacade() {
    subscription_.cancel();
    committed_.cancel();
  }

  core::Assets snapshot();
  // The same in two steps for many assets, so that it runs off the loop: a view of the store as
  // it stands, taken on the loop (nothing when there are few assets, inside a transaction, or
  // when no view can be had: then snapshot() on the loop), and the records made from it anywhere,
  // on a few threads together; it touches nothing the loop does.
  std::unique_ptr<database::SideReaders::View> snapshotView();
  core::Assets snapshotFrom(std::unique_ptr<database::SideReaders::View> view);

  // The JSON text of `snapshot`. Each asset's text is kept (up to `encodedBound` bytes in all)
  // until a commit changes a row it was built from, so only changed assets are packaged again.
  std::string encodedSnapshot() { return encodedSnapshot(snapshotParts()); }
  // The same in two steps: the parts are taken from the store (on the loop), and put together
  // anywhere else, since that touches nothing but the parts. Ten thousand assets' texts take
  // hundreds of milliseconds to put together: other requests need not wait for it.
  struct SnapshotParts {
    std::vector<EncodedAssetCache::KeptText> texts;  // in the collection's order
    int64_t nowMillis = 0;                            // the clock the relative times are read at
    size_t bytes = 0;                                 // about the text's length
    bool ascii = true;                                // the whole text is plain ASCII
    // Each text's asset; shared (with the collection's kept order), so never changed.
    std::shared_ptr<const std::vector<std::string>> ids;
    // The texts of the contents the kept texts leave out (deferred_contents.h), once written;
    // without them each is read where it is written.
    std::shared_ptr<const DeferredContents::Written> contents;
  };
  // Whether any text leaves a content out.
  static bool hasContents(const SnapshotParts& parts);
  // Sets the parts' length and charset from their texts.
  static void measure(SnapshotParts& parts);
  // Reads and writes the contents the texts leave out, for the parts to hold, and gives the
  // places of the assets whose content could not be read (then written from their own, lacking
  // text). Touches nothing but the parts and the content files, so it runs anywhere; the bytes
  // and charset are known after it.
  static std::vector<size_t> writeContents(SnapshotParts& parts);
  // On the loop: packages the assets at those places again as a single asset is packaged, its
  // whole text in one piece, so that a content that cannot be read is told as it always is.
  void packageAgain(SnapshotParts& parts, const std::vector<size_t>& failed);
  SnapshotParts snapshotParts();
  // The same in three steps, so that the long one runs off the loop: begin on the loop (the
  // collection's order and the kept texts, and a view of the store as it stands), make anywhere
  // (the tables read side by side and the missing assets packaged from them; it touches nothing
  // the loop does), finish on the loop. The parts are the collection as it stood at the begin,
  // whatever commits land meanwhile; an asset that could not be made off the loop is packaged on
  // it at the finish, or left out when it has been deleted by then.
  // With `only`: the parts of the assets it names alone, in its order, those not in the
  // collection left out.
  class Making;
  std::shared_ptr<Making> beginParts(std::optional<std::vector<std::string>> only = std::nullopt);
  void makeParts(Making& making);
  SnapshotParts finishParts(Making& making);
  // Whether makeParts has work to do (else it returns at once).
  static bool madeOffLoop(const Making& making);
  // Whether it reads only the rows of the assets it packages (by their indexes) rather than
  // every table whole: so when they are few of the collection.
  static bool madeByAsset(const Making& making);
  // Whether the order and the texts are made off the loop into a cache of their own, which takes
  // the kept one's place at the finish: so when there are more texts to make than are kept.
  static bool madeWhole(const Making& making);
  // Whether a list of records that the texts of `ids` hold is best cut out of those texts, the
  // missing ones made (and kept) first: so unless they are most of the collection. Making the
  // texts of every asset cost about what the first listing does, several times what the records'
  // own texts cost. On the loop; a lookup per asset.
  bool listsFromTexts(const std::vector<std::string>& ids);
  static std::string encodedSnapshot(const SnapshotParts& parts);
  // The same text in pieces, for an answer written while it is made: appends the text of the
  // next assets to `out` until it holds at least `bytes` (at least one asset, or the closing),
  // counting the assets written in `written` (0 before the first piece). True once the text is
  // complete; the pieces joined are encodedSnapshot's text.
  static bool appendEncodedPiece(const SnapshotParts& parts, size_t& written, size_t bytes, std::string& out);
  // The text of the assets [from, to) as it stands in encodedSnapshot's text, with the opening
  // when `from` is 0 and the closing when `to` is the last: ranges that meet, joined, are that
  // text. Touches nothing but the parts, so several threads may each make one.
  static void appendEncodedRange(const SnapshotParts& parts, size_t from, size_t to, std::string& out);
  // The bound of the kept texts, a setting (bytes; 0 keeps nothing).
  static void setEncodedBound(size_t bytes);
  static size_t encodedBound();
  // How many assets' texts are kept, and their cost in bytes.
  size_t keptAssets() const { return kept_.size(); }
  size_t keptBytes() const { return kept_.usedBytes(); }
  // How many times the collection's order has been read whole (kept_order.h).
  uint64_t wholeOrderReads() const { return order_.wholeReads(); }
  // The tables every packaged asset is built from.
  static const std::vector<std::string_view>& sourceTables();

  // The previous language of the prior: the ext (wire text) of the original format of the newest
  // code asset, walking the assets in snapshot order from the first, which stays the answer
  // unless a later code asset is newer. Nothing when no asset is stored. Found through the
  // creation-time index, so its cost does not grow with the store.
  std::optional<std::string> previousLanguage();

  core::Asset asset(const std::string& id);
  // All or nothing: the rows of the asset and its formats are one transaction, and the content
  // files already written for its formats are deleted when the creation fails.
  core::Asset create(const core::Asset& asset);
  bool remove(const std::string& id);
  // The first call starts following the asset table; later calls add a fresh snapshot.
  Subject<core::Assets>& stream();

 private:
  // Keeps of `ids` and their `texts` those `wanted` names, in its order; the others are left out.
  static void pickInOrder(std::shared_ptr<const std::vector<std::string>>& ids,
                          std::vector<EncodedAssetCache::KeptText>& texts, const std::vector<std::string>& wanted);
  core::Assets packageAssets(const std::vector<database::MoorAsset>& rows);
  // The asset's JSON text with the keys of every row it was read from, appended to `entry`.
  void encodeAsset(const std::string& id, EncodedAssetCache::Entry& entry);
  // An asset's text as a listing takes it: its compressed copy to keep when `kept`, else the plain
  // text; with the keys of its rows.
  struct Packaged {
    EncodedAssetCache::KeptText text;
    bool kept = false;
    std::vector<uint64_t> keys;
  };
  // `defer`: large texts are left out (deferred_contents.h).
  Packaged packageOne(const std::string& id, bool keep, bool defer = true);
  // Takes out the assets whose text is missing (left out), keeping the others' order.
  static void dropLeftOut(SnapshotParts& parts);
  // The same for many assets, on a few threads together inside the caller's read pass; an asset
  // one of them could not package is left out (nothing at its place).
  // `tables`: the rows read apart from the loop's pass (readWholeTogether); `view`: a view of
  // the store whose connections the threads read their assets' own rows from; without either,
  // the loop's pass, read here, which the loop keeps while this runs.
  std::vector<std::optional<Packaged>> packageTogether(const std::vector<const std::string*>& ids, bool keep,
                                                       database::TableReadCache* tables = nullptr,
                                                       database::SideReaders::View* view = nullptr);
  // The changes seen so far by the tables every packaged asset is built from.
  uint64_t sourceChanges() const;
  // Tells the makings under way which rows a commit changed.
  void noteChanges(const database::CommittedRows& rows);
  // Tells `making` the rows commits change from now on.
  void follow(const std::shared_ptr<Making>& making);
  // The making of a whole collection off the loop, nothing being kept (Making::whole): begun on
  // the loop (false when the store is small or no view can be had), made on the worker, and its
  // order and texts adopted on the loop at the finish.
  bool beginWhole(const std::shared_ptr<Making>& making);
  void makeWhole(Making& making);
  void adoptWhole(Making& making, bool unchanged);
  void deleteOrphanContentFiles(const core::Asset& asset);

  EncodedAssetCache kept_;
  KeptOrder order_;  // of the texts in kept_
  std::vector<std::weak_ptr<Making>> makings_;  // those reading a view of the store
  Subscription committed_;

  database::Database& db_;
  std::string mode_;
  Subject<core::Assets> controller_;
  Subscription subscription_;
};

class AssetDatabaseFacade : public DecompressFile {
 public:
  AssetDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  core::Asset snapshot(const std::string& id);
  // The same asset's JSON text as a listing takes it: its large contents left out
  // (deferred_contents.h), so that even a huge asset costs about what a small one costs here, and
  // its relative times as holes read at the current packaging clock's instant.
  EncodedAssetCache::KeptText text(const std::string& id);
  core::Asset update(const core::Asset& asset);

 private:
  database::Database& db_;
  std::string mode_;
};

}  // namespace kalvex::storage

#include "facades/assets_database_facade.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "common/huge_pages.h"
#include "common/utf8.h"
#include "common/spread_work.h"
#include "core/model/flattening.h"
#include "facades/content/damaged_content.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/package.h"
#include "facades/package/packaged_texts.h"
#include "facades/package/readable_text.h"
#include "facades/package/source_rows.h"
#include "facades/share_facades.h"

namespace kalvex::storage {

using database::MoorAsset;
using database::SqlValue;

namespace {

std::optional<DateTime> valueOf(const std::optional<core::GroupedTimestamp>& t) {
  return t ? t->value : std::nullopt;
}

}  // namespace

AssetsDatabaseFacade::AssetsDatabaseFacade(database::Database& db, std::string mode)
    : kept_(encodedBound()), db_(db), mode_(std::move(mode)) {
  committed_ = db_.onCommittedRows([this](const database::CommittedRows& rows) {
    kept_.changed(rows);
    noteChanges(rows);
  });
}

core::Assets AssetsDatabaseFacade::packageAssets(const std::vector<MoorAsset>& rows) {
  core::Assets out;
  for (const auto& row : rows) {
    if (auto asset = unlessDamaged(row.id, [&] { return Package::asset(row, db_, mode_); })) {
      out.iterable->push_back(std::move(*asset));
    }
  }
  std::reverse(out.iterable->begin(), out.iterable->end());
  return out;
}

core::Assets AssetsDatabaseFacade::snapshot() {
  requireLocal(mode_, "Cloud not implemented yet.");
  // Every row of the few tables an asset is built from is needed: read each table once.
  database::Database::ReadPass pass(db_);
  return packageAssets(db_.allAssets());
}

namespace {
size_t& keptEncodedBytes() {
  static size_t bound = 512u * 1024 * 1024;  // the setting's default, until it is read
  return bound;
}
}  // namespace

void AssetsDatabaseFacade::setEncodedBound(size_t bytes) { keptEncodedBytes() = bytes; }
size_t AssetsDatabaseFacade::encodedBound() { return keptEncodedBytes(); }

namespace {

// The largest buffer for an asset's text that a thread keeps between assets.
constexpr size_t kWrittenKept = 1024 * 1024;

// Past kPackagedTogetherFrom assets to package, they are packaged on a few threads together, from
// each table read once instead of row by row on the loop, unless they are fewer than one in this
// many of the collection: then each is packaged from its own rows, read by their indexes, which
// costs less than reading every row of every table.
constexpr size_t kWholeTablesFrom = 8;

}  // namespace

const std::vector<std::string_view>& AssetsDatabaseFacade::sourceTables() {
  return SourceRows::tableNames();
}

void AssetsDatabaseFacade::encodeAsset(const std::string& id, EncodedAssetCache::Entry& entry) {
  // The asset's own row, read here, is one of them.
  database::Database::ReadTrace trace(db_, entry.keys);
  const core::Asset asset = Package::asset(db_.getAsset(id), db_, mode_);
  EncodedAssetCache::Writer(entry).write(asset);
  entry.search = SearchFields::of(asset);
}

AssetsDatabaseFacade::Packaged AssetsDatabaseFacade::packageOne(const std::string& id, bool keep, bool defer) {
  // The text is written into a buffer the thread keeps: grown anew for each asset, it took fresh
  // memory again and again, and each page of that costs a fault.
  thread_local std::string written;
  EncodedAssetCache::Entry entry;
  entry.text.swap(written);
  entry.text.clear();
  struct GiveBack {
    EncodedAssetCache::Entry& entry;
    ~GiveBack() {
      // One very large asset does not leave its size held by the thread.
      if (entry.text.capacity() <= kWrittenKept) written.swap(entry.text);
    }
  } giveBack{entry};
  {
    // Large texts are left out, to be written where the listing is (deferred_contents.h).
    std::optional<DeferredContents::Scope> deferring;
    if (defer) deferring.emplace();
    encodeAsset(id, entry);
  }
  const bool ascii = isAscii(entry.text);
  Packaged out;
  // The listing takes the compressed copy too: holding every fresh plain text until the whole
  // collection is packaged would hold about the whole answer.
  out.text = keep ? EncodedAssetCache::packed(entry.text, std::move(entry.holes), ascii, std::move(entry.contents),
                                              entry.search)
                  : EncodedAssetCache::unpacked(std::string(entry.text), std::move(entry.holes), ascii,
                                                std::move(entry.contents), entry.search);
  out.kept = keep;
  out.keys = std::move(entry.keys);
  return out;
}

std::vector<std::optional<AssetsDatabaseFacade::Packaged>> AssetsDatabaseFacade::packageTogether(
    const std::vector<const std::string*>& ids, bool keep, database::TableReadCache* tables,
    database::SideReaders::View* view) {
  // Every row they may read is read first, or each thread reads its assets' own rows on a
  // connection of the view; either way the rows are of one state that nothing changes under
  // them: tables read apart and the view are the caller's, and the loop waits while its own pass
  // is lent.
  if (!tables && !view) SourceRows::readWhole(db_);
  std::vector<std::optional<Packaged>> out(ids.size());
  auto packageAt = [&](size_t i, auto lend) {
    try {
      const database::Database::LentReads reads = lend();
      PackagingClock clock(PackagingClock::Texts::kDeferred);
      const Package::ContentNotKept notKept;
      out[i] = packageOne(*ids[i], keep);
    } catch (...) {
      // Left for the loop to package by itself, where its failure is told as usual.
    }
  };
  if (view) {
    view->spread(ids.size(), [&](size_t i, database::Connection& reader) {
      packageAt(i, [&] { return database::Database::LentReads(db_, reader); });
    });
    return out;
  }
  spreadWork(ids.size(), sideHelpers(), [&](size_t i) {
    packageAt(i, [&] {
      return tables ? database::Database::LentReads(db_, *tables) : database::Database::LentReads(db_);
    });
  });
  return out;
}

std::unique_ptr<database::SideReaders::View> AssetsDatabaseFacade::snapshotView() {
  requireLocal(mode_, "Cloud not implemented yet.");
  return packagingView(db_, db_.rowCount<MoorAsset>());
}

core::Assets AssetsDatabaseFacade::snapshotFrom(std::unique_ptr<database::SideReaders::View> view) {
  // An asset that cannot be packaged fails the whole, as on the loop; one whose content file is
  // damaged is left out, as on the loop.
  std::vector<std::optional<core::Asset>> made = packageRows<MoorAsset>(
      db_, std::move(view), [&] { return db_.allAssets(); },
      [&](const MoorAsset& row) { return unlessDamaged(row.id, [&] { return Package::asset(row, db_, mode_); }); });
  core::Assets out;
  out.iterable->reserve(made.size());
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (*it) out.iterable->push_back(std::move(**it));
  }
  return out;
}

uint64_t AssetsDatabaseFacade::sourceChanges() const {
  uint64_t changes = 0;
  for (const auto& table : sourceTables()) changes += db_.changeCount(table);
  return changes;
}

class AssetsDatabaseFacade::Making {
 public:
  KeptOrder::Ids ids;            // the collection's order
  SnapshotParts parts;           // the kept texts in place, the others still empty
  std::vector<size_t> missing;   // the places of the assets to package
  std::vector<std::optional<Packaged>> packaged;
  bool keep = false;     // the texts made may be kept
  uint64_t changes = 0;  // sourceChanges() at the begin
  // The keys of the rows commits have changed since the begin: a text made off the loop, from
  // the store as it stood then, is kept only when it read none of them.
  std::vector<uint64_t> changedKeys;
  bool changedUnknown = false;
  // The store as it stood at the begin, while the missing assets are still to be packaged off
  // the loop.
  std::unique_ptr<database::SideReaders::View> view;
  // Few of the collection are missing: each is packaged from its own rows, read by their indexes
  // on the view, rather than from every table read whole.
  bool byAsset = false;
  // The assets the parts are of, in this order, when not the whole collection.
  std::optional<std::vector<std::string>> only;
  // More texts to make than are kept (the first listing after a start, or a list of many assets
  // then): the order is read whole and every asset (of `only`, when given) packaged off the loop,
  // into an order and a cache of their own that take the place of the facade's at the finish, so
  // that no work per asset is left for the loop. `missing` and `packaged` are then the assets the
  // loop still has to package.
  bool whole = false;
  std::optional<KeptOrder> order;
  std::unique_ptr<EncodedAssetCache> kept;
  bool measured = false;  // the parts' length and charset are known

  // The collection's order, newest first, and which of its assets have no kept text: from
  // `order` brought up to date when texts may be kept, else read afresh without any. With `only`,
  // its assets in its order instead, each one's kept text looked up by itself: picking them out
  // of the whole order held the loop for tens of milliseconds at 50,000 assets, whatever their
  // number. Those not in the collection have no kept text, and are left out at the finish.
  void takeOrder(database::Connection& connection, KeptOrder* order, EncodedAssetCache& kept) {
    if (only) {
      ids = std::make_shared<const std::vector<std::string>>(*only);
      parts.texts.assign(ids->size(), nullptr);
      if (order) {
        for (size_t i = 0; i < ids->size(); ++i) parts.texts[i] = kept.find((*ids)[i]);
      }
    } else if (order) {
      order->refresh(connection, kept);
      order->take(ids, parts.texts);
    } else {
      ids = std::make_shared<const std::vector<std::string>>(KeptOrder::read(connection));
      parts.texts.assign(ids->size(), nullptr);
    }
    missing.clear();
    for (size_t i = 0; i < ids->size(); ++i) {
      if (!parts.texts[i]) missing.push_back(i);
    }
  }
  std::vector<const std::string*> missingIds() const {
    std::vector<const std::string*> out;
    out.reserve(missing.size());
    for (size_t i : missing) out.push_back(&(*ids)[i]);
    return out;
  }
};

void AssetsDatabaseFacade::pickInOrder(std::shared_ptr<const std::vector<std::string>>& ids,
                                       std::vector<EncodedAssetCache::KeptText>& texts,
                                       const std::vector<std::string>& wanted) {
  std::unordered_map<std::string_view, size_t> placeOf;
  placeOf.reserve(ids->size());
  for (size_t i = 0; i < ids->size(); ++i) placeOf.emplace((*ids)[i], i);
  auto picked = std::make_shared<std::vector<std::string>>();
  std::vector<EncodedAssetCache::KeptText> pickedTexts;
  for (const auto& id : wanted) {
    const auto at = placeOf.find(id);
    if (at == placeOf.end()) continue;
    picked->push_back(id);
    pickedTexts.push_back(texts[at->second]);
  }
  ids = std::move(picked);
  texts = std::move(pickedTexts);
}

void AssetsDatabaseFacade::noteChanges(const database::CommittedRows& rows) {
  // Past this many keys a making takes every row as changed.
  constexpr size_t kNotedKeys = 1 << 20;
  std::erase_if(makings_, [&](const std::weak_ptr<Making>& weak) {
    const std::shared_ptr<Making> making = weak.lock();
    if (!making) return true;
    if (rows.unknown || making->changedKeys.size() + rows.keys.size() > kNotedKeys) {
      making->changedUnknown = true;
      making->changedKeys = {};
    } else if (!making->changedUnknown) {
      making->changedKeys.insert(making->changedKeys.end(), rows.keys.begin(), rows.keys.end());
    }
    return false;
  });
}

AssetsDatabaseFacade::SnapshotParts AssetsDatabaseFacade::snapshotParts() {
  const auto making = beginParts();
  makeParts(*making);
  return finishParts(*making);
}

bool AssetsDatabaseFacade::madeOffLoop(const Making& making) { return static_cast<bool>(making.view); }
bool AssetsDatabaseFacade::madeByAsset(const Making& making) { return making.view && making.byAsset; }
bool AssetsDatabaseFacade::madeWhole(const Making& making) { return making.whole; }

bool AssetsDatabaseFacade::listsFromTexts(const std::vector<std::string>& ids) {
  size_t missing = 0;
  for (const auto& id : ids) missing += kept_.contains(id) ? 0 : 1;
  if (missing < kPackagedTogetherFrom) return true;
  return missing * 2 <= static_cast<size_t>(db_.rowCount<MoorAsset>());
}

std::shared_ptr<AssetsDatabaseFacade::Making> AssetsDatabaseFacade::beginParts(
    std::optional<std::vector<std::string>> only) {
  requireLocal(mode_, "Cloud not implemented yet.");
  kept_.setBudget(encodedBound());
  auto making = std::make_shared<Making>();
  making->only = std::move(only);
  // Rows of a transaction still open may yet be rolled back: no kept text is used or made then,
  // and nothing is read off the loop, where they are not seen.
  making->keep = !db_.connection().inTransaction();
  PackagingClock clock(PackagingClock::Texts::kDeferred);
  making->parts.nowMillis = clock.nowMillis();
  making->changes = sourceChanges();
  if (making->keep && !making->only && beginWhole(making)) return making;
  KeptOrder* order = making->keep ? &order_ : nullptr;
  making->takeOrder(db_.connection(), order, kept_);
  if (making->keep && making->only && making->missing.size() >= kPackagedTogetherFrom && beginWhole(making)) {
    return making;
  }
  if (making->keep && making->missing.size() >= kPackagedTogetherFrom) {
    try {
      making->view = db_.sideView(sideHelpers() + 1);
      follow(making);
      // The order again from the view, so that it is of the very state the view reads (the kept
      // texts of some assets alone do not depend on it).
      if (!making->only) making->takeOrder(making->view->reader(0), order, kept_);
      // Some assets alone are packaged from their own rows: every table read whole holds the
      // whole store's rows for a part of it.
      making->byAsset = making->only || making->missing.size() * kWholeTablesFrom < making->ids->size();
      return making;
    } catch (const std::exception& e) {
      making->view.reset();
      spdlog::debug("The collection is read on the loop: {}", e.what());
      // The order again from the loop's connection: a read of the view that failed midway may
      // have left it half made.
      making->takeOrder(db_.connection(), order, kept_);
    }
  }
  // Few to package, or no view of the store: on the loop, now.
  making->packaged.resize(making->missing.size());
  if (making->missing.size() >= kPackagedTogetherFrom) {
    database::Database::ReadPass pass(db_);
    making->packaged = packageTogether(making->missingIds(), making->keep);
  }
  return making;
}

void AssetsDatabaseFacade::follow(const std::shared_ptr<Making>& making) {
  std::erase_if(makings_, [](const std::weak_ptr<Making>& m) { return m.expired(); });
  makings_.push_back(making);
}

bool AssetsDatabaseFacade::beginWhole(const std::shared_ptr<Making>& making) {
  // A store too small to be worth a view is packaged on the loop, as any few assets are. The
  // highest rowid bounds the count of rows without reading them.
  const auto highest = db_.connection().select("SELECT max(rowid) AS n FROM moor_assets;");
  const auto* rows = std::get_if<int64_t>(&highest.at(0)["n"]);
  if (!rows || *rows < static_cast<int64_t>(kPackagedTogetherFrom)) return false;
  // Only when there are more texts to make than are kept: the cache made takes the place of the
  // kept one, whose texts are made again or lost. A list's first after a start makes its own
  // assets' texts alone, and a listing after it is still made whole off the loop, where putting
  // the texts it makes in the kept cache one by one held the loop for every asset.
  const size_t toMake =
      making->only ? making->missing.size() : static_cast<size_t>(std::max<int64_t>(*rows - static_cast<int64_t>(kept_.size()), 0));
  if (toMake <= kept_.size()) return false;
  try {
    making->view = db_.sideView(sideHelpers() + 1);
  } catch (const std::exception& e) {
    spdlog::debug("The collection is read on the loop: {}", e.what());
    return false;
  }
  follow(making);
  making->whole = true;
  making->order.emplace();
  making->kept = std::make_unique<EncodedAssetCache>(encodedBound());
  return true;
}

void AssetsDatabaseFacade::makeWhole(Making& making) {
  making.order->refresh(making.view->reader(0), *making.kept);
  making.order->take(making.ids, making.parts.texts);
  const size_t collection = making.ids->size();
  // Picked here rather than on the loop, where it took a map of the whole order.
  if (making.only) pickInOrder(making.ids, making.parts.texts, *making.only);
  const std::vector<std::string>& ids = *making.ids;
  std::vector<const std::string*> all;
  all.reserve(ids.size());
  for (const auto& id : ids) all.push_back(&id);
  std::vector<std::optional<Packaged>> packaged;
  // Some assets alone are packaged from their own rows, as when texts are kept: every table read
  // whole took about as long as the whole collection's listing, even for a list of all of them.
  if (making.only) {
    packaged = packageTogether(all, making.keep, nullptr, making.view.get());
    making.view.reset();
  } else {
    std::unique_ptr<database::TableReadCache> tables = SourceRows::readTogether(db_, *making.view);
    making.view.reset();  // the read transactions end: the rows are all here
    packaged = packageTogether(all, making.keep, tables.get());
  }
  // Room for the creations to come, and for a listing's texts after a list's, made here rather
  // than on the loop at the first of them.
  making.kept->reserve(collection + collection / 2);
  making.missing.clear();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!packaged[i]) {
      making.missing.push_back(i);
      continue;
    }
    if (packaged[i]->kept) making.kept->put(ids[i], packaged[i]->text, std::move(packaged[i]->keys));
    making.parts.texts[i] = std::move(packaged[i]->text);
  }
  // The refs sorted here, so that the loop's first change does not sort them all.
  making.kept->settle();
  making.order->followTexts(*making.kept);
  making.packaged.assign(making.missing.size(), std::nullopt);
  if (making.missing.empty()) {
    measure(making.parts);
    making.measured = true;
  }
}

void AssetsDatabaseFacade::adoptWhole(Making& making, bool unchanged) {
  // Another making kept as many texts meanwhile, or a change cannot be told: this one's are not
  // kept.
  if (kept_.size() >= making.kept->size() || making.changedUnknown) return;
  // Texts made from rows that commits have changed since are dropped, as a commit drops them.
  if (!unchanged) making.kept->changed(database::CommittedRows{.keys = making.changedKeys});
  kept_ = std::move(*making.kept);
  order_.adopt(std::move(*making.order));
}

void AssetsDatabaseFacade::makeParts(Making& making) {
  if (!making.view) return;
  if (making.whole) {
    try {
      makeWhole(making);
    } catch (const std::exception&) {
      // Every asset is left for the finish, on the loop, in the order read there.
      making.view.reset();
      making.whole = false;
      making.ids = nullptr;
    }
    return;
  }
  const std::vector<const std::string*> ids = making.missingIds();
  try {
    if (making.byAsset) {
      making.packaged = packageTogether(ids, making.keep, nullptr, making.view.get());
      making.view.reset();
    } else {
      std::unique_ptr<database::TableReadCache> tables = SourceRows::readTogether(db_, *making.view);
      making.view.reset();  // the read transactions end: the rows are all here
      making.packaged = packageTogether(ids, making.keep, tables.get());
    }
  } catch (const std::exception&) {
    // Every asset is left for the finish, on the loop.
    making.view.reset();
  }
  making.packaged.resize(ids.size());
}

AssetsDatabaseFacade::SnapshotParts AssetsDatabaseFacade::finishParts(Making& making) {
  making.view.reset();
  making.packaged.resize(making.missing.size());
  // A text made from rows that a commit has changed since is not kept.
  const bool unchanged = sourceChanges() == making.changes;
  std::sort(making.changedKeys.begin(), making.changedKeys.end());
  auto stillHolds = [&](const Packaged& made) {
    if (unchanged) return true;
    if (making.changedUnknown) return false;
    return std::none_of(made.keys.begin(), made.keys.end(), [&](uint64_t key) {
      return std::binary_search(making.changedKeys.begin(), making.changedKeys.end(), key);
    });
  };
  if (making.whole) adoptWhole(making, unchanged);
  // The order not read off the loop: read here, every asset left to package.
  if (!making.ids) {
    making.takeOrder(db_.connection(), &order_, kept_);
    making.packaged.assign(making.missing.size(), std::nullopt);
  }
  SnapshotParts parts = std::move(making.parts);
  if (making.keep && unchanged) kept_.reserve(kept_.size() + making.missing.size());
  PackagingClock clock(PackagingClock::Texts::kDeferred);
  bool leftOut = false;
  for (size_t m = 0; m < making.missing.size(); ++m) {
    const std::string& id = (*making.ids)[making.missing[m]];
    std::optional<Packaged> made = std::move(making.packaged[m]);
    bool holds = made && stillHolds(*made);
    if (!made) {
      try {
        made = unlessDamaged(id, [&] { return packageOne(id, making.keep); });
        if (!made) {
          leftOut = true;
          continue;
        }
      } catch (const std::exception&) {
        // Deleted since the begin, or one of `only` not in the collection: it is not listed.
        if ((making.only || !unchanged) && db_.where<MoorAsset>({{"id", id}}).empty()) {
          leftOut = true;
          continue;
        }
        throw;
      }
      holds = unchanged;
    }
    if (made->kept && holds) kept_.put(id, made->text, std::move(made->keys));
    parts.texts[making.missing[m]] = std::move(made->text);
  }
  parts.ids = std::move(making.ids);
  if (leftOut) dropLeftOut(parts);
  if (!making.measured || !making.missing.empty()) measure(parts);
  return parts;
}

void AssetsDatabaseFacade::dropLeftOut(SnapshotParts& parts) {
  size_t kept = 0;
  auto ids = std::make_shared<std::vector<std::string>>();
  for (size_t i = 0; i < parts.texts.size(); ++i) {
    if (!parts.texts[i]) continue;
    if (kept != i) parts.texts[kept] = std::move(parts.texts[i]);
    ++kept;
    ids->push_back((*parts.ids)[i]);
  }
  parts.texts.resize(kept);
  parts.ids = std::move(ids);
}

void AssetsDatabaseFacade::measure(SnapshotParts& parts) {
  parts.bytes = 64;
  parts.ascii = !parts.contents || parts.contents->ascii;
  for (const auto& text : parts.texts) {
    parts.bytes += EncodedAssetCache::listedSize(*text) + 1;
    // Contents not written yet are not known to be ASCII.
    parts.ascii = parts.ascii && text->ascii && (parts.contents || text->contents.empty());
  }
}

bool AssetsDatabaseFacade::hasContents(const SnapshotParts& parts) {
  return std::any_of(parts.texts.begin(), parts.texts.end(), [](const auto& text) { return !text->contents.empty(); });
}

std::vector<size_t> AssetsDatabaseFacade::writeContents(SnapshotParts& parts) {
  auto written = std::make_shared<DeferredContents::Written>();
  std::vector<size_t> failed;
  for (size_t i = 0; i < parts.texts.size(); ++i) {
    try {
      for (const auto& hole : parts.texts[i]->contents) DeferredContents::write(hole.content, *written);
    } catch (const std::exception&) {
      failed.push_back(i);
    }
  }
  parts.contents = std::move(written);
  measure(parts);
  return failed;
}

void AssetsDatabaseFacade::packageAgain(SnapshotParts& parts, const std::vector<size_t>& failed) {
  PackagingClock clock(PackagingClock::Texts::kDeferred);
  bool leftOut = false;
  for (size_t i : failed) {
    // Its own packaging tells of the content that could not be read, as it would for any asset:
    // a damaged content file leaves it out, anything else fails the listing.
    const std::string id = parts.ids->at(i);
    auto again = unlessDamaged(id, [&] { return packageOne(id, false, /*defer=*/false).text; });
    parts.texts[i] = again ? std::move(*again) : nullptr;
    leftOut = leftOut || !again;
  }
  if (leftOut) dropLeftOut(parts);
  measure(parts);
}

std::string AssetsDatabaseFacade::encodedSnapshot(const SnapshotParts& parts) {
  std::string text;
  // Room for the whole answer at once: growing a buffer of many megabytes copies it and touches
  // fresh memory again and again.
  text.reserve(parts.bytes);
  adviseHugePages(text.data(), text.capacity());
  size_t written = 0;
  appendEncodedPiece(parts, written, std::numeric_limits<size_t>::max(), text);
  return text;
}

bool AssetsDatabaseFacade::appendEncodedPiece(const SnapshotParts& parts, size_t& written, size_t bytes,
                                              std::string& out) {
  size_t to = written;
  do {
    appendEncodedRange(parts, to, std::min(to + 1, parts.texts.size()), out);
    to = std::min(to + 1, parts.texts.size());
  } while (to < parts.texts.size() && out.size() < bytes);
  written = to;
  return to == parts.texts.size();
}

void AssetsDatabaseFacade::appendEncodedRange(const SnapshotParts& parts, size_t from, size_t to, std::string& out) {
  if (from == 0) out.append("{\"iterable\":[");
  for (size_t i = from; i < to; ++i) {
    if (i > 0) out.push_back(',');
    EncodedAssetCache::appendFilled(*parts.texts[i], parts.nowMillis, out, parts.contents.get());
  }
  if (to == parts.texts.size()) out.append("]}");
}

std::optional<std::string> AssetsDatabaseFacade::previousLanguage() {
  requireLocal(mode_, "Cloud not implemented yet.");
  auto& connection = db_.connection();
  // The first asset of the snapshot is the last row in the table's order.
  const auto first = connection.select("SELECT id, original, created FROM moor_assets ORDER BY rowid DESC LIMIT 1;");
  if (first.empty()) return std::nullopt;
  const SqlValue& id = first.front()["id"];
  const SqlValue& original = first.front()["original"];
  const SqlValue& created = first.front()["created"];
  auto originalOf = [&](const SqlValue& asset, const SqlValue& format) {
    auto rows = db_.where<database::MoorFormat>({{"id", format}, {"asset", asset}});
    if (rows.empty()) throw NoElementError();
    return std::move(rows.front());
  };
  std::string answer = originalOf(id, original).ext;
  // A later code asset replaces it only when strictly newer; among equally new ones the first
  // in snapshot order (the highest row) wins.
  database::Statement newer = connection.prepare(
      "SELECT f.* FROM moor_assets a JOIN moor_formats f ON f.id = a.original AND f.asset = a.id "
      "WHERE a.created > ? ORDER BY a.created DESC, a.rowid DESC;");
  newer.bind(1, created);
  const std::vector<int> indexes = database::resultIndexes<database::MoorFormat>(newer);
  while (newer.step()) {
    const auto format = database::readRow<database::MoorFormat>(newer, indexes, db_.options().secrets.get());
    if (format.classification.generic.get() == core::ClassificationGenericEnum::CODE) return format.ext;
  }
  return answer;
}

core::Asset AssetsDatabaseFacade::asset(const std::string& id) {
  requireLocal(mode_, "Cloud asset AssetsFacade not implemented");
  MoorAsset row;
  try {
    row = db_.getAsset(id);
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError("Attempted to retrieve an asset from the Assets Facade but the Asset did not exist. Asset " + id +
                      " Error " + textForm(e));
  }
  return Package::asset(row, db_, mode_);
}

core::Asset AssetsDatabaseFacade::create(const core::Asset& asset) {
  const DateTime now = DateTime::now().toLocal();
  requireLocal(mode_, "Cloud not implemented yet.");
  try {
    // The stored asset is read back inside the same transaction: one lock for all its reads, and
    // an asset that cannot be read back is not kept either. Its rows are each read from SQLite
    // once: the format's and the analysis's reads after their writes, and every record of the
    // answer that embeds them, repeat the same selects.
    return db_.transaction([&] {
      const database::Database::ReadMemo memo(db_);
      MoorAsset row{.id = *asset.id,
                    .name = asset.name.value_or(""),
                    .creator = *asset.creator,
                    .preview = core::flattened(*asset.preview),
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
        rethrowIfAnswered();
        throw FacadeError("Failure to create asset on Moor, " + textForm(e));
      }
      // Each format is packaged once, with the asset below.
      for (const auto& format : asset.formats->iterable) FormatsDatabaseFacade::storeNew(db_, format, mode_);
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
      return this->asset(*asset.id);
    });
  } catch (const std::exception& e) {
    deleteOrphanContentFiles(asset);
    rethrowIfAnswered();
    throw FacadeError("Asset Creation failed. Error: " + textForm(e));
  }
}

void AssetsDatabaseFacade::deleteOrphanContentFiles(const core::Asset& asset) {
  for (const auto& format : asset.formats->iterable) {
    const std::string& id = *format.id;
    // A format of this id that is stored (another asset's) keeps its file and cache entries.
    if (!db_.where<database::MoorFormat>({{"id", id}}).empty()) continue;
    Package::forgetContent(id);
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
    rethrowIfAnswered();  // a row that cannot be read is not a row already removed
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
    rethrowIfAnswered();
    throw FacadeError(
        "Unable to get the Asset Snapshot from the DB.The Asset Uid probably does not exist within the db. Asset: " + id +
        " \n Error: " + textForm(e));
  }
  return Package::asset(row, db_, mode_);
}

EncodedAssetCache::KeptText AssetDatabaseFacade::text(const std::string& id) {
  requireLocal(mode_, "Cloud not implemented yet. AssetDatabaseFacade(text)");
  EncodedAssetCache::Entry entry;
  {
    const DeferredContents::Scope deferring;
    EncodedAssetCache::Writer(entry).write(Package::asset(db_.getAsset(id), db_, mode_));
  }
  const bool ascii = isAscii(entry.text);
  return EncodedAssetCache::unpacked(std::move(entry.text), std::move(entry.holes), ascii, std::move(entry.contents));
}

core::Asset AssetDatabaseFacade::update(const core::Asset& asset) {
  requireLocal(mode_, "Cloud not implemented yet. AssetDatabaseFacade(update)");
  MoorAsset row = db_.getAsset(*asset.id);
  if (asset.share) row.share = *asset.share->id;
  row.preview = core::flattened(*asset.preview);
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

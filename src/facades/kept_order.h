// The collection's order (the asset rows, newest first) and each asset's kept text, kept from one
// listing to the next: a stream message or a listing at ten thousand assets read every row's id,
// sorted them and looked each one's text up again, for every change of one asset.
//
// Brought up to date by a few small reads: rows are only ever added with a rowid above every
// other, so while the newest row kept is still in the store with its id, the rows above it are
// all that is new, and the store's count tells whether any row has gone besides (a row written
// anew under its id goes and comes back above). Anything else (a deletion, another program's
// writes that this cannot tell apart) reads the whole order again. The texts are looked up again
// only for the ids whose kept text the cache says has come or gone.
//
// On the loop; the order is of committed rows only, so it is not brought up to date inside a
// transaction. An order of a store's whole collection may be made on another thread, from its
// own connection and its own cache, and take this one's place (`adopt`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/connection.h"
#include "facades/encoded_asset_cache.h"

namespace kalvex::storage {

class KeptOrder {
 public:
  // The asset ids as `connection` reads them, newest first.
  static std::vector<std::string> read(database::Connection& connection);

  // Brings the order up to the store as `connection` reads it, and the texts up to `cache`.
  void refresh(database::Connection& connection, EncodedAssetCache& cache);
  // Looks the texts up again for the ids whose kept text `cache` says has come or gone.
  void followTexts(EncodedAssetCache& cache) { followTexts(cache, entries_.size()); }
  // Takes the place of this order, as if brought up to date by `other`'s reads.
  void adopt(KeptOrder other);
  // The ids newest first, shared and never changed (the order makes a new list rather than
  // change one still held), and each one's kept text (none where the cache keeps none).
  using Ids = std::shared_ptr<const std::vector<std::string>>;
  void take(Ids& ids, std::vector<EncodedAssetCache::KeptText>& texts) const;
  size_t size() const { return entries_.size(); }
  // How many times the whole order has been read.
  uint64_t wholeReads() const { return wholeReads_; }

 private:
  struct Entry {
    int64_t rowid;
    std::string id;
    EncodedAssetCache::KeptText text;
  };
  // The rows whose rowid is above `after` (every row without it), by rowid.
  static std::vector<Entry> readAbove(database::Connection& connection, std::optional<int64_t> after);
  // Whether the rows above the newest kept one, added to it, are the whole store.
  bool extend(database::Connection& connection);
  void readWhole(database::Connection& connection);
  void add(Entry entry);
  // followTexts for the entries below `end` (those from it on are looked up anyway).
  void followTexts(EncodedAssetCache& cache, size_t end);

  std::vector<Entry> entries_;  // by rowid, the oldest first
  // Their ids, the newest first: copying ten thousand ids for each message cost more than the
  // rest of bringing the order up to date.
  std::shared_ptr<std::vector<std::string>> newestFirst_;
  std::unordered_map<std::string, uint32_t> placeOf_;
  uint64_t wholeReads_ = 0;
};

}  // namespace kalvex::storage

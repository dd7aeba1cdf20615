// The JSON text of each packaged asset, kept between listings of the collection. An entry holds
// the keys of every read that built it (database/row_key.h) and leaves when a commit changes a
// row under one of them, so a listing packages again only the assets whose rows changed.
//
// Relative times ("3 minutes ago") are not part of a kept text: the entry marks where each one
// goes and the instant it tells of, and they are written against the listing's own clock, so a
// kept text never goes stale with time.
//
// Kept texts are compressed (zstd's fastest levels): an asset's text repeats its formats and
// content several times over, and decompressing is far cheaper than packaging again.
//
// Bounded: entries are kept while their costs total at most the budget; past it, an asset is
// packaged for every listing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/record/json_text.h"
#include "database/change_tracker.h"
#include "facades/package/deferred_contents.h"
#include "facades/search_fields.h"

namespace kalvex::storage {

class EncodedAssetCache {
 public:
  struct Hole {
    size_t offset;   // where the relative text goes, within the quotes already written
    int64_t millis;  // the instant it tells of
  };
  // Where a deferred content's JSON text goes (deferred_contents.h), in place of its marker.
  struct ContentHole {
    size_t offset;
    DeferredContents::Content content;
  };
  struct Entry {
    std::string text;
    std::vector<Hole> holes;
    std::vector<uint64_t> keys;
    std::vector<ContentHole> contents;
    SearchFields search;  // taken from the same record as the text
  };
  // An asset's text as a listing takes it. Shared and never changed, so a listing put together
  // on another thread still holds it after a commit has dropped it here.
  struct Kept {
    std::string text;  // zstd-compressed when `packed`
    std::vector<Hole> holes;
    size_t plainSize = 0;
    bool packed = false;
    bool ascii = false;  // the plain text is plain ASCII (relative texts always are)
    std::vector<ContentHole> contents;  // not part of `text`, nor of `ascii`
    SearchFields::Packed search;        // what a search matches the asset on
  };
  using KeptText = std::shared_ptr<const Kept>;

  // Writes a record's JSON into an entry, its deferred relative texts (readable_text.h) as holes.
  class Writer : public record::JsonStringFilter {
   public:
    explicit Writer(Entry& entry) : entry_(entry) {}
    template <class R>
    void write(const R& r) {
      record::appendJson(r, entry_.text, this);
    }
    bool take(std::string_view text, std::string& out) override;

   private:
    Entry& entry_;
  };

  explicit EncodedAssetCache(size_t budgetBytes) : budget_(budgetBytes) {}

  bool contains(const std::string& id) const { return slotOf_.count(id) > 0; }
  // The text kept for `id`, or none.
  KeptText find(const std::string& id) const;
  // The plain text kept for `id`, without its relative texts.
  std::optional<std::string> keptText(const std::string& id) const;
  // Keeps the entry unless the budget is spent.
  void put(const std::string& id, Entry entry);
  // Keeps a compressed copy of `plain`, read from the rows under `keys`, unless the budget is spent.
  void put(const std::string& id, const Kept& plain, std::vector<uint64_t> keys);
  // The same with the copy already compressed (`packed`).
  void put(const std::string& id, KeptText packed, std::vector<uint64_t> keys);
  // The compressed copy of `plain` that put keeps; touches nothing of the cache, so any thread
  // may make it.
  static KeptText packed(const Kept& plain);
  static KeptText packed(std::string_view plain, std::vector<Hole> holes, bool ascii,
                         std::vector<ContentHole> contents = {}, const SearchFields& search = {});
  // The same text kept plain, for one answer rather than for the cache.
  static KeptText unpacked(std::string plain, std::vector<Hole> holes, bool ascii,
                           std::vector<ContentHole> contents = {}, const SearchFields& search = {});
  // Drops every entry that read a row the commit changed.
  void changed(const database::CommittedRows& rows);
  // Sorts in the refs that puts left, so that the next change finds them sorted: a cache filled
  // on another thread is settled there.
  void settle();
  void clear();
  // Room for `entries` entries in all, made at once before many puts. Past the room there is,
  // it grows by half at least: asked for one more at each change, exact room would move every
  // entry at every change.
  void reserve(size_t entries) {
    if (entries <= slots_.capacity()) return;
    const size_t room = slots_.empty() ? entries : std::max(entries, slots_.capacity() + slots_.capacity() / 2);
    slots_.reserve(room);
    slotOf_.reserve(room);
  }
  void setBudget(size_t bytes);
  size_t size() const { return slotOf_.size(); }
  // The ids whose kept text has come, gone or been replaced since the last call, so that a
  // keeper of the texts of many ids (kept_order.h) looks up only those; `all` when any id may
  // have changed (a clear, or more changes than are worth telling one by one).
  struct Touched {
    std::vector<std::string> ids;
    bool all = false;
  };
  Touched takeTouched();
  size_t usedBytes() const { return used_; }

  // Appends a kept text with each relative text read at `nowMillis` and each deferred content
  // from `written` (read here when it is not there); touches nothing of the cache, so any thread
  // may call it.
  static void appendFilled(const Kept& kept, int64_t nowMillis, std::string& out,
                           const DeferredContents::Written* written = nullptr);
  // The plain text of a kept text, without its relative texts and contents.
  static void plainText(const Kept& kept, std::string& out);
  // The bytes [from, to) of that plain text, `plain`, with the relative texts that go there (and
  // no content: a range ends where a content goes).
  static void appendRange(const Kept& kept, std::string_view plain, size_t from, size_t to, int64_t nowMillis,
                          std::string& out);
  // The compression of kept texts (zstd, fast), and its reverse into `out` given the plain size.
  static std::string compressed(std::string_view plain);
  static void decompress(const std::string& packed, size_t plainSize, std::string& out);
  // About the bytes a kept text takes in a listing (relative texts counted at their longest,
  // deferred contents at their size as their rows tell it).
  static size_t listedSize(const Kept& kept);

 private:
  struct Slot {
    std::string id;
    KeptText kept;
    std::vector<uint64_t> keys;
    uint32_t generation = 0;
    bool live = false;
  };
  // One key of one entry; a ref whose generation is not its slot's is left over from an entry
  // that has gone.
  struct Ref {
    uint64_t key;
    uint32_t slot;
    uint32_t generation;
    bool operator<(const Ref& o) const { return key < o.key; }
  };

  static size_t weight(const Slot& slot);
  void drop(uint32_t slot);
  bool current(const Ref& ref) const;
  void dropMatching(std::vector<Ref>::iterator from, std::vector<Ref>::iterator to, uint64_t key);
  // Folds the recent refs into the sorted ones, leaving out those of gone entries.
  void merge();
  void touch(const std::string& id);

  size_t budget_;
  size_t used_ = 0;
  size_t liveRefs_ = 0;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<std::string, uint32_t> slotOf_;
  std::vector<Ref> sorted_;  // by key
  std::vector<Ref> recent_;  // not yet sorted in
  Touched touched_;
};

}  // namespace kalvex::storage

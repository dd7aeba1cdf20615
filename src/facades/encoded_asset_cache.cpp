#include "facades/encoded_asset_cache.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include <zstd.h>

#include "common/utf8.h"
#include "facades/package/readable_text.h"

namespace kalvex::storage {

namespace {
// Refs not yet sorted in are searched one by one: a commit's keys meet at most this many. Puts
// may leave more (as many as are sorted in, so that filling the cache stays n log n); the next
// change sorts them in first.
constexpr size_t kRecentRefs = 256;
// What an entry costs beside its text and lists: the slot, its identifier and the map's node.
constexpr size_t kEntryOverhead = 192;
// The longest relative text ("about an hour ago" and the like stay shorter).
constexpr size_t kLongestRelativeText = 24;
// The largest compression buffer a thread keeps between texts.
constexpr size_t kKeptBound = 1024 * 1024;
// Past this many ids touched since they were last taken, every id counts as touched: looking
// each up again costs about as much, and the list stays bounded when nobody takes it.
constexpr size_t kTouchedIds = 4096;
}  // namespace

bool EncodedAssetCache::Writer::take(std::string_view text, std::string& out) {
  if (const DeferredContents::Content* content = DeferredContents::find(text)) {
    entry_.contents.push_back(ContentHole{out.size(), *content});
    return true;
  }
  const auto millis = deferredInstant(text);
  if (!millis) return false;
  out.push_back('"');
  entry_.holes.push_back(Hole{out.size(), *millis});
  out.push_back('"');
  return true;
}

namespace {
// The bytes [from, to) of `text` with the relative texts of the holes there.
void appendWithHoles(std::string_view text, const std::vector<EncodedAssetCache::Hole>& holes, int64_t nowMillis,
                     std::string& out, size_t from = 0, size_t to = std::string_view::npos) {
  to = std::min(to, text.size());
  auto hole = std::lower_bound(holes.begin(), holes.end(), from,
                               [](const EncodedAssetCache::Hole& h, size_t at) { return h.offset < at; });
  for (; hole != holes.end() && hole->offset < to; ++hole) {
    out.append(text.substr(from, hole->offset - from));
    // Plain ASCII without quotes or backslashes: its JSON form is itself.
    out.append(relativeTimeText(hole->millis, nowMillis));
    from = hole->offset;
  }
  out.append(text.substr(from, to - from));
}

// The same with each deferred content written in its place.
void appendWithContents(std::string_view text, const EncodedAssetCache::Kept& kept, int64_t nowMillis,
                        std::string& out, const DeferredContents::Written* written) {
  size_t from = 0;
  DeferredContents::Written read;  // the contents `written` lacks
  for (const auto& hole : kept.contents) {
    appendWithHoles(text, kept.holes, nowMillis, out, from, hole.offset);
    const std::string* json = nullptr;
    if (written) {
      auto found = written->texts.find(hole.content.formatId);
      if (found != written->texts.end()) json = &found->second;
    }
    if (!json) {
      DeferredContents::write(hole.content, read);
      json = &read.texts.at(hole.content.formatId);
    }
    out.append(*json);
    from = hole.offset;
  }
  appendWithHoles(text, kept.holes, nowMillis, out, from);
}
}  // namespace

size_t EncodedAssetCache::weight(const Slot& slot) {
  return slot.kept->text.capacity() + slot.kept->holes.capacity() * sizeof(Hole) +
         slot.kept->contents.size() * (sizeof(ContentHole) + 256) + slot.kept->search.weight() +
         slot.keys.capacity() * (sizeof(uint64_t) + sizeof(Ref)) + kEntryOverhead;
}

namespace {

// Fast rather than small: a cold listing compresses every asset's text.
constexpr int kCompressionLevel = 1;

}  // namespace

// One context per thread, kept: a fresh one per text allocated (and handed back to the system)
// hundreds of kilobytes each time. The compression lands in a buffer the thread keeps too, and
// only its result is copied out, at its size.
std::string EncodedAssetCache::compressed(std::string_view plain) {
  thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  thread_local std::string bound;
  if (!context) throw std::runtime_error("Could not compress a kept text: no compression context");
  bound.resize(std::max(bound.size(), ZSTD_compressBound(plain.size())));
  const size_t size =
      ZSTD_compressCCtx(context.get(), bound.data(), bound.size(), plain.data(), plain.size(), kCompressionLevel);
  if (ZSTD_isError(size)) throw std::runtime_error(std::string("Could not compress a kept text: ") + ZSTD_getErrorName(size));
  std::string out(bound.data(), size);
  // One very large text does not leave its size held by the thread.
  if (bound.size() > kKeptBound) std::string().swap(bound);
  return out;
}

void EncodedAssetCache::decompress(const std::string& packed, size_t plainSize, std::string& out) {
  thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) throw std::logic_error("A kept asset text does not decompress: no context");
  out.resize(plainSize);
  const size_t size = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), packed.data(), packed.size());
  if (ZSTD_isError(size) || size != plainSize) throw std::logic_error("A kept asset text does not decompress");
}

void EncodedAssetCache::appendFilled(const Kept& kept, int64_t nowMillis, std::string& out,
                                     const DeferredContents::Written* written) {
  if (!kept.packed) {
    appendWithContents(kept.text, kept, nowMillis, out, written);
    return;
  }
  thread_local std::string plain;  // reused: most texts are a few kilobytes
  decompress(kept.text, kept.plainSize, plain);
  appendWithContents(plain, kept, nowMillis, out, written);
  // One very large text does not leave its size held by the thread.
  if (plain.capacity() > kKeptBound) std::string().swap(plain);
}

void EncodedAssetCache::plainText(const Kept& kept, std::string& out) {
  if (kept.packed) {
    decompress(kept.text, kept.plainSize, out);
  } else {
    out = kept.text;
  }
}

void EncodedAssetCache::appendRange(const Kept& kept, std::string_view plain, size_t from, size_t to,
                                    int64_t nowMillis, std::string& out) {
  appendWithHoles(plain, kept.holes, nowMillis, out, from, to);
}

size_t EncodedAssetCache::listedSize(const Kept& kept) {
  size_t contents = 0;
  for (const auto& hole : kept.contents) contents += static_cast<size_t>(std::max<int64_t>(hole.content.bytes, 0)) + 2;
  return kept.plainSize + kept.holes.size() * kLongestRelativeText + contents;
}

EncodedAssetCache::KeptText EncodedAssetCache::find(const std::string& id) const {
  auto found = slotOf_.find(id);
  return found == slotOf_.end() ? nullptr : slots_[found->second].kept;
}

std::optional<std::string> EncodedAssetCache::keptText(const std::string& id) const {
  const KeptText kept = find(id);
  if (!kept) return std::nullopt;
  std::string out;
  decompress(kept->text, kept->plainSize, out);
  return out;
}

void EncodedAssetCache::put(const std::string& id, Entry entry) {
  const bool ascii = isAscii(entry.text);
  const Kept plain{std::move(entry.text), std::move(entry.holes), 0, false, ascii, std::move(entry.contents),
                   entry.search.pack(false)};
  put(id, plain, std::move(entry.keys));
}

EncodedAssetCache::KeptText EncodedAssetCache::packed(const Kept& plain) {
  return packed(plain.text, std::vector<Hole>(plain.holes.begin(), plain.holes.end()), plain.ascii, plain.contents,
                SearchFields::unpack(plain.search));
}

EncodedAssetCache::KeptText EncodedAssetCache::packed(std::string_view plain, std::vector<Hole> holes, bool ascii,
                                                      std::vector<ContentHole> contents, const SearchFields& search) {
  return std::make_shared<const Kept>(
      Kept{compressed(plain), std::move(holes), plain.size(), true, ascii, std::move(contents), search.pack(true)});
}

EncodedAssetCache::KeptText EncodedAssetCache::unpacked(std::string plain, std::vector<Hole> holes, bool ascii,
                                                        std::vector<ContentHole> contents, const SearchFields& search) {
  const size_t size = plain.size();
  return std::make_shared<const Kept>(
      Kept{std::move(plain), std::move(holes), size, false, ascii, std::move(contents), search.pack(false)});
}

void EncodedAssetCache::put(const std::string& id, const Kept& plain, std::vector<uint64_t> keys) {
  put(id, packed(plain), std::move(keys));
}

void EncodedAssetCache::put(const std::string& id, KeptText packed, std::vector<uint64_t> keys) {
  if (auto found = slotOf_.find(id); found != slotOf_.end()) drop(found->second);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  keys.shrink_to_fit();
  Slot candidate;
  candidate.keys = std::move(keys);
  candidate.kept = std::move(packed);
  const size_t cost = weight(candidate);
  if (used_ + cost > budget_) return;
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.id = id;
  s.kept = std::move(candidate.kept);
  s.keys = std::move(candidate.keys);
  s.live = true;
  for (uint64_t key : s.keys) recent_.push_back(Ref{key, slot, s.generation});
  slotOf_.emplace(id, slot);
  touch(id);
  used_ += cost;
  liveRefs_ += s.keys.size();
  if (recent_.size() > std::max(kRecentRefs, sorted_.size())) merge();
}

bool EncodedAssetCache::current(const Ref& ref) const {
  const Slot& s = slots_[ref.slot];
  return s.live && s.generation == ref.generation;
}

void EncodedAssetCache::drop(uint32_t slot) {
  Slot& s = slots_[slot];
  if (!s.live) return;
  used_ -= weight(s);
  liveRefs_ -= s.keys.size();
  touch(s.id);
  slotOf_.erase(s.id);
  s.live = false;
  ++s.generation;
  s.id = {};
  s.kept = nullptr;
  s.keys = {};
  freeSlots_.push_back(slot);
}

void EncodedAssetCache::dropMatching(std::vector<Ref>::iterator from, std::vector<Ref>::iterator to, uint64_t key) {
  for (auto ref = from; ref != to; ++ref) {
    if (ref->key == key && current(*ref)) drop(ref->slot);
  }
}

void EncodedAssetCache::changed(const database::CommittedRows& rows) {
  if (slotOf_.empty()) return;
  if (rows.unknown) {
    clear();
    return;
  }
  if (recent_.size() > kRecentRefs) merge();
  for (uint64_t key : rows.keys) {
    auto [from, to] = std::equal_range(sorted_.begin(), sorted_.end(), Ref{key, 0, 0});
    dropMatching(from, to, key);
    dropMatching(recent_.begin(), recent_.end(), key);
  }
  // Refs of gone entries are left behind; once they are most of the refs, they go.
  if (sorted_.size() + recent_.size() > 2 * liveRefs_ + 4 * kRecentRefs) merge();
}

void EncodedAssetCache::settle() {
  if (!recent_.empty()) merge();
}

void EncodedAssetCache::merge() {
  std::sort(recent_.begin(), recent_.end());
  std::vector<Ref> merged;
  merged.reserve(sorted_.size() + recent_.size());
  auto keep = [&](const Ref& ref) {
    if (current(ref)) merged.push_back(ref);
  };
  auto a = sorted_.begin(), b = recent_.begin();
  while (a != sorted_.end() || b != recent_.end()) {
    if (b == recent_.end() || (a != sorted_.end() && a->key <= b->key)) {
      keep(*a++);
    } else {
      keep(*b++);
    }
  }
  sorted_ = std::move(merged);
  recent_.clear();
}

void EncodedAssetCache::touch(const std::string& id) {
  if (touched_.all) return;
  if (touched_.ids.size() >= kTouchedIds) {
    touched_ = Touched{{}, true};
    return;
  }
  touched_.ids.push_back(id);
}

EncodedAssetCache::Touched EncodedAssetCache::takeTouched() { return std::exchange(touched_, Touched{}); }

void EncodedAssetCache::clear() {
  touched_ = Touched{{}, true};
  slots_.clear();
  freeSlots_.clear();
  slotOf_.clear();
  sorted_.clear();
  recent_.clear();
  used_ = 0;
  liveRefs_ = 0;
}

void EncodedAssetCache::setBudget(size_t bytes) {
  budget_ = bytes;
  if (used_ > budget_) clear();
}

}  // namespace kalvex::storage

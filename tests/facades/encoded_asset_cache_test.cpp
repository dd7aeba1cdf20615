// The kept asset texts: relative times written at listing time, the budget, and which entries a
// commit's keys drop.
#include "facades/encoded_asset_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/flattened_tag.h"
#include "facades/package/package.h"
#include "facades/package/readable_text.h"

namespace kalvex::storage {
namespace {

using Entry = EncodedAssetCache::Entry;

// A kept text read at any later instant is the text packaging at that instant writes: here a
// tag with three timestamps, read across the bounds where its texts change.
TEST(EncodedAssetCache, RelativeTimesAreWrittenAtEachReading) {
  const DateTime created = DateTime::fromMicros(1'700'000'000'000'000, false);
  const database::MoorTag row{.id = "t1",
                              .tagText = "quoted \" text",
                              .asset = "a1",
                              .created = created,
                              .updated = DateTime::fromMicros(created.micros + 3'600'000'000, false),
                              .deleted = DateTime::fromMicros(created.micros - 86'400'000'000, false)};
  Entry entry;
  core::FlattenedTag deferred;
  {
    PackagingClock clock(PackagingClock::Texts::kDeferred);
    deferred = Package::flattenedTag(row, "LOCAL");
    EncodedAssetCache::Writer(entry).write(deferred);
  }
  EXPECT_EQ(entry.holes.size(), 3u);
  for (int64_t later : {0LL, 44'999LL, 45'000LL, 89'999LL, 3'600'000LL, 5'400'000LL, 86'400'000LL * 400}) {
    const int64_t now = created.millis() + later;
    core::FlattenedTag expected = deferred;
    for (core::GroupedTimestamp* stamp : {&expected.created.get(), &expected.updated.get(), &*expected.deleted}) {
      stamp->readable = relativeTimeText(stamp->value->millis(), now);
    }
    std::string filled;
    EncodedAssetCache::appendFilled(EncodedAssetCache::Kept{entry.text, entry.holes, entry.text.size(), false}, now,
                                    filled);
    EXPECT_EQ(filled, dumpJson(record::toJson(expected))) << later;
  }
}

// Text that does not compress much, so that kept sizes stay close to it.
std::string noise(size_t bytes, uint32_t seed) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out.push_back(static_cast<char>('!' + (seed >> 24) % 90));
  }
  return out;
}

Entry entryWith(std::vector<uint64_t> keys, size_t textBytes = 10) {
  Entry e;
  e.text = noise(textBytes, static_cast<uint32_t>(textBytes));
  e.keys = std::move(keys);
  return e;
}

// A commit drops exactly the entries that read one of its keys; a key many entries share drops
// them all; an unknown change drops everything. Many rounds of drops and puts keep every live
// entry findable while the refs of gone ones are swept.
TEST(EncodedAssetCache, ACommitDropsTheEntriesThatReadItsKeys) {
  EncodedAssetCache cache(1u << 30);
  constexpr uint64_t kShared = 1'000'000;
  for (uint64_t i = 0; i < 1000; ++i) cache.put("a" + std::to_string(i), entryWith({i, i + 5000, kShared}));
  EXPECT_EQ(cache.size(), 1000u);
  cache.changed({.keys = {7, 5008, 424242}});
  EXPECT_EQ(cache.size(), 998u);
  EXPECT_EQ(cache.contains("a7"), false);
  EXPECT_EQ(cache.contains("a8"), false);
  EXPECT_TRUE(cache.contains("a9"));

  for (int round = 0; round < 20; ++round) {
    for (uint64_t i = 0; i < 1000; i += 3) {
      cache.changed({.keys = {i}});
      cache.put("a" + std::to_string(i), entryWith({i, i + 5000, kShared}));
    }
  }
  for (uint64_t i = 0; i < 1000; ++i) {
    const bool gone = i == 7 || i == 8;
    EXPECT_EQ(cache.contains("a" + std::to_string(i)), !(gone && i % 3 != 0)) << i;
  }
  cache.changed({.keys = {kShared}});
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.usedBytes(), 0u);

  cache.put("b", entryWith({1}));
  cache.changed({.keys = {}, .unknown = true});
  EXPECT_FALSE(cache.contains("b"));
}

// Entries are kept while their cost stays within the budget; a lower budget empties the cache.
TEST(EncodedAssetCache, KeepsWithinItsBudget) {
  EncodedAssetCache cache(4096);
  cache.put("a", entryWith({1}, 1500));
  cache.put("b", entryWith({2}, 1500));
  cache.put("c", entryWith({3}, 1500));
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_TRUE(cache.contains("b"));
  EXPECT_FALSE(cache.contains("c"));
  EXPECT_LE(cache.usedBytes(), 4096u);
  cache.put("a", entryWith({1}, 100));  // a new text for a kept asset replaces the old
  EXPECT_EQ(cache.keptText("a"), noise(100, 100));
  std::string out;
  const auto kept = cache.find("b");
  ASSERT_TRUE(kept);
  EncodedAssetCache::appendFilled(*kept, 0, out);
  EXPECT_EQ(out, noise(1500, 1500));
  cache.setBudget(0);
  EXPECT_EQ(cache.size(), 0u);
  cache.put("d", entryWith({4}, 1));
  EXPECT_FALSE(cache.contains("d"));
}

}  // namespace
}  // namespace kalvex::storage

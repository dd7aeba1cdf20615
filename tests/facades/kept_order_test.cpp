// The collection's order kept between listings, on a real store: after every kind of change it
// is the order a whole read gives, read whole only when the rows above its newest one cannot
// tell it; and each asset's text follows what the cache keeps.
#include <gtest/gtest.h>

#include <functional>

#include "facades/kept_order.h"
#include "facade_store.h"
#include "records.h"

namespace kalvex::storage {
namespace {

using namespace testing;

class KeptOrderTest : public ::testing::Test {
 protected:
  void add(const std::string& id) { s.db->createAsset(assetRow(id, id + "-f")); }
  void remove(const std::string& id) { s.db->connection().execute("DELETE FROM moor_assets WHERE id = ?;", {id}); }
  database::Connection& connection() { return s.db->connection(); }

  // The ids and texts the order gives, checked against a whole read and the cache.
  std::vector<std::string> refreshed() {
    order.refresh(connection(), cache);
    KeptOrder::Ids ids;
    std::vector<EncodedAssetCache::KeptText> texts;
    order.take(ids, texts);
    EXPECT_EQ(*ids, KeptOrder::read(connection()));
    for (size_t i = 0; i < ids->size(); ++i) EXPECT_EQ(texts[i], cache.find((*ids)[i])) << (*ids)[i];
    return *ids;
  }
  void keep(const std::string& id, const std::string& text, std::vector<uint64_t> keys = {}) {
    cache.put(id, EncodedAssetCache::Entry{.text = text, .holes = {}, .keys = std::move(keys), .contents = {}});
  }

  FacadeStore s;
  EncodedAssetCache cache{1 << 24};
  KeptOrder order;
};

TEST_F(KeptOrderTest, FollowsEveryChangeAndReadsTheWholeOrderOnlyWhenItMust) {
  for (const char* id : {"a1", "a2", "a3", "a4", "a5"}) add(id);
  EXPECT_EQ(refreshed(), (std::vector<std::string>{"a5", "a4", "a3", "a2", "a1"}));
  EXPECT_EQ(order.wholeReads(), 1u);

  struct Case {
    const char* change;
    std::function<void()> make;
    bool readWhole;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"two created", [&] { add("b1"), add("b2"); }, false},
      {"one renamed",
       [&] { connection().execute("UPDATE moor_assets SET name = 'renamed' WHERE id = 'a2';"); }, false},
      {"one in the middle deleted", [&] { remove("a3"); }, true},
      // The new row takes the rowid of the deleted newest one.
      {"the newest deleted and one created in its place", [&] { remove("b2"), add("c1"); }, true},
      {"one in the middle deleted and one created", [&] { remove("a2"), add("c2"); }, true},
      {"one written anew under its id",
       [&] { connection().execute("INSERT OR REPLACE INTO moor_assets SELECT * FROM moor_assets WHERE id = 'a4';"); },
       true},
      {"one created by another program",
       [&] {
         database::Connection other(connection().file());
         other.execute("CREATE TEMP TABLE copied AS SELECT * FROM moor_assets WHERE id = 'a1';");
         other.execute("UPDATE copied SET id = 'd1';");
         other.execute("INSERT INTO moor_assets SELECT * FROM copied;");
       },
       false},
      {"all deleted", [&] { connection().execute("DELETE FROM moor_assets;"); }, true},
      {"one created in an empty store", [&] { add("e1"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const uint64_t before = order.wholeReads();
    // The list a listing still holds stays as it was.
    KeptOrder::Ids held;
    std::vector<EncodedAssetCache::KeptText> texts;
    order.take(held, texts);
    const std::vector<std::string> heldBefore = *held;
    c.make();
    refreshed();
    EXPECT_EQ(order.wholeReads() - before, c.readWhole ? 1u : 0u);
    EXPECT_EQ(*held, heldBefore);
  }
}

TEST_F(KeptOrderTest, EachTextIsTheOneTheCacheKeepsNow) {
  for (const char* id : {"a1", "a2", "a3"}) add(id);
  keep("a1", "{\"one\":1}", {7});
  refreshed();
  const uint64_t wholeReads = order.wholeReads();

  // More ids touched than the cache tells one by one (a listing of a large store).
  auto manyOthers = [&] {
    for (int i = 0; i < 5000; ++i) keep("other" + std::to_string(i), "{}");
    keep("a3", "{\"three\":3}");
  };
  struct Case {
    const char* change;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a text kept", [&] { keep("a2", "{\"two\":2}", {8}); }},
      {"a text replaced", [&] { keep("a2", "{\"two\":22}", {8}); }},
      {"a text dropped by a change of its rows", [&] { cache.changed(database::CommittedRows{{7}, false}); }},
      {"a text kept for a new asset", [&] { keep("b1", "{}"), add("b1"); }},
      {"every text dropped", [&] { cache.changed(database::CommittedRows{{}, true}); }},
      {"a text kept among many others", manyOthers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    refreshed();
  }
  EXPECT_EQ(order.wholeReads(), wholeReads);
}

}  // namespace
}  // namespace kalvex::storage

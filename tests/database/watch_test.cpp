#include <gtest/gtest.h>

#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;

MoorAsset asset(std::string id) {
  core::FlattenedPreview p;
  p.base = "f";
  return MoorAsset{.id = std::move(id), .name = "n", .creator = "c", .preview = p, .original = "f",
                   .created = DateTime::fromMicros(0, false), .updated = DateTime::fromMicros(0, false)};
}

// An inner transaction level that writes and then fails.
void insertThenRollBack(Database& db) {
  try {
    db.transaction([&] {
      db.createAsset(asset("dropped"));
      throw std::runtime_error("inner");
    });
  } catch (const std::runtime_error&) {
  }
}

struct Recorder {
  std::vector<size_t> sizes;
  std::vector<std::string> errors;
  Subscription listen(Watched<std::vector<MoorAsset>> w) {
    return w.subscribe([this](const std::vector<MoorAsset>& rows) { sizes.push_back(rows.size()); },
                       [this](std::exception_ptr e) {
                         try {
                           std::rethrow_exception(e);
                         } catch (const std::exception& x) {
                           errors.push_back(x.what());
                         }
                       });
  }
};

TEST(Watch, OneEmissionPerLoopTurnOfCommittedChanges) {
  TestStore s;
  Database& db = s.open();
  Recorder r;
  auto sub = r.listen(db.watchAssets());
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0}));

  db.createAsset(asset("a"));
  db.createAsset(asset("b"));
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 2}));

  EXPECT_FALSE(db.updateAsset(asset("nope")));
  EXPECT_EQ(db.deleteAsset(asset("nope")), 0);
  db.createSession(MoorSession{"s", DateTime::fromMicros(0, false), std::nullopt});  // another table
  s.drain();
  EXPECT_EQ(r.sizes.size(), 2u);

  EXPECT_TRUE(db.updateAsset(asset("a")));  // same values still count as a change
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 2, 2}));
  sub.cancel();
}

TEST(Watch, RolledBackWritesEmitNothing) {
  TestStore s;
  Database& db = s.open();
  Recorder r;
  auto sub = r.listen(db.watchAssets());
  s.drain();
  EXPECT_THROW(db.transaction([&] {
    db.createAsset(asset("a"));
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0}));

  // An inner level rolled back inside a committed outer one: only the outer write counts.
  db.transaction([&] {
    db.createAsset(asset("kept"));
    insertThenRollBack(db);
    s.drain();  // nothing is emitted before the outermost commit
    EXPECT_EQ(r.sizes.size(), 1u);
  });
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 1}));

  db.transaction([&] {
    insertThenRollBack(db);
  });
  s.drain();
  EXPECT_EQ(r.sizes.size(), 2u);
  sub.cancel();
}

TEST(Watch, CancelStopsEmissionsAtOnce) {
  TestStore s;
  Database& db = s.open();
  Recorder r;
  auto sub = r.listen(db.watchAssets());
  s.drain();
  db.createAsset(asset("a"));
  sub.cancel();
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0}));

  Recorder early;
  auto never = early.listen(db.watchAssets());
  never.cancel();  // before the first query ran
  s.drain();
  EXPECT_TRUE(early.sizes.empty());
}

TEST(Watch, AFailingQueryIsAnErrorEventAndTheStreamGoesOn) {
  TestStore s;
  Database& db = s.open();
  Recorder r;
  auto sub = r.listen(db.watchAssets());
  s.drain();
  db.createAsset(asset("a"));
  db.connection().execute("UPDATE moor_assets SET mechanism = 'not json'");
  s.drain();
  ASSERT_EQ(r.errors.size(), 1u);
  db.connection().execute("UPDATE moor_assets SET mechanism = NULL");
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 1}));
  sub.cancel();
}

TEST(Watch, WatchUserWantsExactlyOneRow) {
  TestStore s;
  Database& db = s.open();
  std::vector<std::string> seen;
  auto sub = db.watchUser("u1").subscribe([&](const MoorUser& u) { seen.push_back(u.id + ":" + u.name.value_or("")); },
                                          [&](std::exception_ptr e) {
                                            try {
                                              std::rethrow_exception(e);
                                            } catch (const std::exception& x) {
                                              seen.push_back(x.what());
                                            }
                                          });
  s.drain();
  db.createUser(MoorUser{.id = "u1", .name = "Ann"});
  s.drain();
  db.createUser(MoorUser{.id = "u2"});  // another user's row also re-runs the watch
  s.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"Bad state: Expected exactly one element, but got 0", "u1:Ann", "u1:Ann"}));
  sub.cancel();
}

}  // namespace
}  // namespace kalvex::database

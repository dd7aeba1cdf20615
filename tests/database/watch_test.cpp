/*
 * Checks the watch streams of a store opened by TestStore on its own io_context. A subscription
 * emits only when s.drain() runs the loop, and commits made before a drain arrive as one emission.
 * Rolled-back writes, writes that change no row, and writes to other tables emit nothing. A
 * cancelled subscription emits nothing more. A failing query is delivered as an error, and later
 * changes still emit. The last test matches the keys that onCommittedRows reports against the keys
 * a ReadTrace recorded for a read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;

// Fills every NOT NULL field of an asset with fixed values, times included. Calling it twice with
// the same id gives equal rows, which the same-values update below relies on.
MoorAsset asset(std::string id) {
  core::FlattenedPreview p;
  p.base = "f";
  return MoorAsset{.id = std::move(id), .name = "n", .creator = "c", .preview = p, .original = "f",
                   .created = DateTime::fromMicros(0, false), .updated = DateTime::fromMicros(0, false)};
}

// An inner transaction level that writes and then fails.
void insertThenRollBack(Database& db) {
  // The error is swallowed here so the caller's outer transaction goes on and can still commit;
  // only this inner level is rolled back.
  try {
    db.transaction([&] {
      db.createAsset(asset("dropped"));
      throw std::runtime_error("inner");
    });
  } catch (const std::runtime_error&) {
  }
}

// Keeps the row count of each emission and the what() text of each error, both in arrival order.
struct Recorder {
  std::vector<size_t> sizes;
  std::vector<std::string> errors;
  // The callbacks capture this, so the Recorder must outlive any emission of the returned
  // Subscription. Each test keeps both in the same scope and cancels.
  Subscription listen(Watched<std::vector<MoorAsset>> w) {
    return w.subscribe([this](const std::vector<MoorAsset>& rows) { sizes.push_back(rows.size()); },
                       [this](std::exception_ptr e) {
                         // Rethrowing is how the message is read from an exception_ptr.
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
  // The first drain runs the query once, so an empty table gives a single emission of 0.
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0}));

  // Two creates before one drain give one emission of 2 rows, not two emissions.
  db.createAsset(asset("a"));
  db.createAsset(asset("b"));
  s.drain();
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 2}));

  // An update or delete that matches no row changes nothing, and a session row is in another
  // table. So this drain adds no emission.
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
  // The insert is rolled back with the transaction, so the drain after it leaves the sizes at {0}.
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
  // Only "kept" reached the table; the inner level's "dropped" is gone, so the count is 1.
  EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 1}));

  // The outer level commits, but its only write was rolled back by the inner level, so there is
  // nothing to emit.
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
  // The create is already committed but not yet delivered. Cancelling before the drain means it is
  // never delivered.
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
  // The mapping reads mechanism as JSON, so this text makes the next query fail. That failure
  // arrives as one error and adds no size.
  db.connection().execute("UPDATE moor_assets SET mechanism = 'not json'");
  s.drain();
  ASSERT_EQ(r.errors.size(), 1u);
  // mechanism is a NULL column, so the row reads again, and this drain emits 1 row after the
  // error.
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
  // No u1 row exists yet, so the first run delivers the "exactly one element" error through the
  // error callback instead of a user.
  s.drain();
  db.createUser(MoorUser{.id = "u1", .name = "Ann"});
  s.drain();
  db.createUser(MoorUser{.id = "u2"});  // another user's row also re-runs the watch
  s.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"Bad state: Expected exactly one element, but got 0", "u1:Ann", "u1:Ann"}));
  sub.cancel();
}

// A commit carries a key of a read exactly when it changed a row the read returned or would now
// return: new rows, changed rows, rows moved in or out, and the rows of a delete without a
// condition. Rolled-back writes carry nothing; an inner level's keys come with the outer commit.
TEST(Watch, CommittedRowsMeetTheReadsOfTheRowsTheyChanged) {
  TestStore s;
  Database& db = s.open();
  const DateTime epoch = DateTime::fromMicros(0, false);
  auto tag = [&](std::string id, std::string asset) {
    return MoorTag{.id = std::move(id), .tagText = "t", .asset = std::move(asset), .created = epoch, .updated = epoch};
  };
  db.createTag(tag("t1", "a1"));
  db.createTag(tag("t2", "a2"));
  std::vector<uint64_t> read, readByLongText;
  {
    // Records the keys of the reads made while the trace lives. The scope closes before any write.
    Database::ReadTrace trace(db, read);
    ASSERT_EQ(db.getAssetTags("a1").size(), 1u);
  }
  {
    // A text too long to key: the read meets every change of its table.
    Database::ReadTrace trace(db, readByLongText);
    ASSERT_TRUE(db.getAssetTags(std::string(kLongestKeyedText + 1, 'a')).empty());
  }
  std::vector<CommittedRows> commits;
  auto sub = db.onCommittedRows([&](const CommittedRows& c) { commits.push_back(c); });
  // Builds a predicate that is true when a commit carries any key found in keys. It captures keys
  // by reference, so read and readByLongText must outlive its use, which they do.
  auto meetsRead = [](const std::vector<uint64_t>& keys) {
    return [&keys](const CommittedRows& c) {
      return std::any_of(c.keys.begin(), c.keys.end(), [&](uint64_t k) { return std::count(keys.begin(), keys.end(), k) > 0; });
    };
  };
  auto meets = meetsRead(read);
  auto renamed = [&](std::string id, std::string asset, std::string text) {
    auto row = tag(std::move(id), std::move(asset));
    row.tagText = std::move(text);
    return row;
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    bool meets;
    bool meetsReadByLongText;
  };
  // One character past kLongestKeyedText, so this id is too long to key.
  const std::string longAsset(kLongestKeyedText + 1, 'a');
  // The cases run in order and share state: t2 moves into a1 and back out before it moves to
  // longAsset. That last move touches no row of a1, so meets is false.
  const std::vector<Case> cases{
      {"a tag of another asset", [&] { db.createTag(tag("t3", "a2")); }, false, true},
      {"a new tag of the asset", [&] { db.createTag(tag("t4", "a1")); }, true, true},
      {"its tag renamed", [&] { db.updateTag(renamed("t1", "a1", "u")); }, true, true},
      {"another asset's tag renamed", [&] { db.updateTag(renamed("t2", "a2", "u")); }, false, true},
      {"a tag moved to it", [&] { db.updateTag(tag("t2", "a1")); }, true, true},
      {"a tag moved away", [&] { db.updateTag(tag("t2", "a2")); }, true, true},
      {"a tag moved to an asset of a long id", [&] { db.updateTag(tag("t2", longAsset)); }, false, true},
      {"another table", [&] { db.createSession(MoorSession{"s", epoch, std::nullopt}); }, false, false},
      {"every tag deleted", [&] { db.connection().execute("DELETE FROM moor_tags;"); }, true, true},
  };
  for (const auto& c : cases) {
    commits.clear();
    c.write();
    // Outside a transaction each write is its own commit, so every case yields at least one
    // CommittedRows.
    ASSERT_FALSE(commits.empty()) << c.what;  // a write outside a transaction: one per row
    EXPECT_EQ(std::any_of(commits.begin(), commits.end(), meets), c.meets) << c.what;
    EXPECT_EQ(std::any_of(commits.begin(), commits.end(), meetsRead(readByLongText)), c.meetsReadByLongText) << c.what;
    EXPECT_FALSE(std::any_of(commits.begin(), commits.end(), [](const CommittedRows& r) { return r.unknown; })) << c.what;
  }
  commits.clear();
  EXPECT_THROW(db.transaction([&] {
    db.createTag(tag("t5", "a1"));
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  // The rolled-back insert of t5 reports no commit at all.
  EXPECT_TRUE(commits.empty());
  db.transaction([&] {
    db.transaction([&] { db.createTag(tag("t6", "a1")); });
    db.createTag(tag("t7", "a2"));
    EXPECT_TRUE(commits.empty());
  });
  // The inner level's t6 and the outer level's t7 arrive together as the single outermost commit.
  // That commit meets the a1 read because of t6.
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_TRUE(meets(commits[0]));
  sub.cancel();
}

}  // namespace
}  // namespace kalvex::database

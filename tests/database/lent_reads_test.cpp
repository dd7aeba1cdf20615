// Reads lent to other threads: answered from the whole tables of the loop's read pass, traced
// as on the loop, and refused rather than sent to SQLite when the pass cannot answer them.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;
using testing::tagOfAsset;

TEST(LentReads, AnotherThreadReadsThePassTablesWithTheLoopsKeysAndNeverSQLite) {
  TestStore s;
  Database& db = s.open();
  for (const auto& [id, asset] : {std::pair{"t1", "a1"}, {"t2", "a2"}, {"t3", "a1"}}) db.createTag(tagOfAsset(id, asset));

  EXPECT_THROW(Database::LentReads{db}, std::logic_error);  // no pass to lend
  Database::ReadPass pass(db);
  db.readWhole<MoorTag>();
  std::vector<uint64_t> loopKeys;
  std::vector<std::string> loopIds;
  {
    Database::ReadTrace trace(db, loopKeys);
    for (const auto& row : db.getAssetTags("a1")) loopIds.push_back(row.id);
    db.getTag("t2");
  }

  // The loop's own trace stays open meanwhile: the other thread's reads are not its reads.
  std::vector<uint64_t> waiting;
  Database::ReadTrace loopTrace(db, waiting);
  std::vector<uint64_t> lentKeys;
  std::vector<std::string> lentIds;
  std::vector<std::string> refused;
  std::async(std::launch::async, [&] {
    Database::LentReads reads(db);
    {
      Database::ReadTrace trace(db, lentKeys);
      for (const auto& row : db.getAssetTags("a1")) lentIds.push_back(row.id);
      EXPECT_EQ(db.getTag("t2").asset, "a2");
    }
    EXPECT_EQ(db.allTags().size(), 3u);
    const std::vector<std::pair<const char*, std::function<void()>>> unanswerable{
        {"a table the pass has not read", [&] { db.allUsers(); }},
        {"two tests", [&] { db.where<MoorTag>({{"id", std::string("t1")}, {"asset", std::string("a1")}}); }},
        {"a test by a number", [&] { db.where<MoorTag>({{"id", int64_t{1}}}); }},
    };
    for (const auto& [what, read] : unanswerable) {
      try {
        read();
      } catch (const Database::NotLentError&) {
        refused.push_back(what);
      }
    }
  }).get();

  EXPECT_EQ(lentIds, loopIds);
  EXPECT_EQ(lentIds, (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(lentKeys, loopKeys);
  EXPECT_EQ(refused.size(), 3u);
  EXPECT_TRUE(waiting.empty());
}

}  // namespace
}  // namespace kalvex::database

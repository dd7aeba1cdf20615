// Views of the store on side connections: every connection of a view reads the state the view
// opened on, whatever commits land afterwards (the loop's own and another program's); whole
// tables read side by side through a view are those rows, and can be lent to other threads; a
// view opens without waiting while another program holds the write lock.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <future>

#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;
using testing::tagOfAsset;

class SideReadersTest : public ::testing::Test {
 protected:
  SideReadersTest() : db(s.open()) {
    for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
    sqlite3_open(s.storeFile().c_str(), &other);
  }
  ~SideReadersTest() override { sqlite3_close(other); }
  void byOther(const char* sql) { ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  static std::vector<std::string> tagIds(Connection& c) {
    std::vector<std::string> ids;
    for (const auto& row : c.select("SELECT id FROM moor_tags ORDER BY rowid;")) ids.push_back(sqlText(row["id"]));
    return ids;
  }

  TestStore s;
  Database& db;
  sqlite3* other = nullptr;
};

TEST_F(SideReadersTest, EveryConnectionOfAViewReadsTheStateItOpenedOn) {
  auto view = db.sideView(3);
  ASSERT_EQ(view->size(), 3u);
  db.createTag(tagOfAsset("t4", "a2"));
  byOther("DELETE FROM moor_tags WHERE id = 't1';");

  const std::vector<std::string> opened{"t1", "t2", "t3"};
  for (size_t i = 0; i < view->size(); ++i) EXPECT_EQ(tagIds(view->reader(i)), opened) << "connection " << i;
  auto tables = db.readWholeTogether<MoorTag, MoorAsset, MoorFormat, MoorWebsite>(*view);
  std::vector<std::string> lent;
  std::async(std::launch::async, [&] {
    Database::LentReads reads(db, *tables);
    for (const auto& row : db.getAssetTags("a1")) lent.push_back(row.id);
    EXPECT_TRUE(db.getAssetTags("a2").empty());
    EXPECT_TRUE(db.allAssets().empty());
  }).get();
  EXPECT_EQ(lent, opened);

  view.reset();
  EXPECT_EQ(tagIds(db.sideView(2)->reader(0)), (std::vector<std::string>{"t2", "t3", "t4"}));
}

// A thread lent one of a view's connections reads there just the rows it asks for, as the view
// opened on, and its reads carry the keys the loop's would.
TEST_F(SideReadersTest, AThreadLentAConnectionOfAViewReadsTheStateItOpenedOn) {
  std::vector<uint64_t> loopKeys;
  {
    Database::ReadTrace trace(db, loopKeys);
    db.getAssetTags("a1");
    db.getTag("t2");
  }
  auto view = db.sideView(2);
  db.createTag(tagOfAsset("t4", "a1"));
  byOther("DELETE FROM moor_tags WHERE id = 't1';");
  std::vector<std::string> lent;
  std::vector<uint64_t> lentKeys;
  std::async(std::launch::async, [&] {
    const Database::LentReads reads(db, view->reader(1));
    Database::ReadTrace trace(db, lentKeys);
    for (const auto& row : db.getAssetTags("a1")) lent.push_back(row.id);
    EXPECT_EQ(db.getTag("t2").asset, "a1");
  }).get();
  EXPECT_EQ(lent, (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(lentKeys, loopKeys);
}

// SQLite keeps no process-wide memory counts: their one lock made threads reading side by side
// wait on each other's every allocation.
TEST_F(SideReadersTest, SQLiteKeepsNoMemoryCountsForThreadsToWaitOn) {
  auto view = db.sideView(2);
  EXPECT_EQ(tagIds(view->reader(0)).size(), 3u);
  EXPECT_EQ(sqlite3_memory_used(), 0);
}

TEST_F(SideReadersTest, WhileAnotherProgramWritesAViewHasOneConnectionOfOneState) {
  byOther("BEGIN IMMEDIATE;");
  byOther("DELETE FROM moor_tags WHERE id = 't2';");
  auto view = db.sideView(4);
  ASSERT_EQ(view->size(), 1u);
  byOther("COMMIT;");
  EXPECT_EQ(tagIds(view->reader(0)), (std::vector<std::string>{"t1", "t2", "t3"}));
  view.reset();
  EXPECT_EQ(db.sideView(4)->size(), 4u);
  // Inside a transaction of the loop's, its own rows are not committed yet: no view.
  db.transaction([&] { EXPECT_THROW(db.sideView(2), std::logic_error); });
}

}  // namespace
}  // namespace kalvex::database

// Closing the store at the stop: the store file by itself then holds every commit (its log is
// folded in and removed), a read still running on a side connection is waited for, and the
// store refuses every later use.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "test_store.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestStore;
using testing::tagOfAsset;

// The tag ids in a copy of the store file alone, without the log or shared-memory file.
std::vector<std::string> tagsInCopyOf(const fs::path& store) {
  const fs::path copy = store.parent_path() / "copy.sqlite";
  fs::copy_file(store, copy, fs::copy_options::overwrite_existing);
  std::vector<std::string> ids;
  sqlite3* db = nullptr;
  sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id FROM moor_tags ORDER BY rowid;", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ids;
}

TEST(StoreClose, TheStoreFileAloneHoldsEveryCommitAndAReadStillRunningIsWaitedFor) {
  TestStore s;
  Database& db = s.open();
  for (const char* id : {"t1", "t2", "t3"}) db.createTag(tagOfAsset(id, "a1"));
  // A whole-table read on another thread ends while the close waits, and so does another
  // program's read (a backup) a little later.
  auto view = db.sideView(2);
  sqlite3* backup = nullptr;
  ASSERT_EQ(sqlite3_open(s.storeFile().c_str(), &backup), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(backup, "BEGIN; SELECT count(*) FROM moor_tags;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread reader([&view, backup] {
    std::this_thread::sleep_for(200ms);
    view.reset();
    std::this_thread::sleep_for(200ms);
    sqlite3_exec(backup, "COMMIT;", nullptr, nullptr, nullptr);
  });
  EXPECT_TRUE(db.close(3000ms));
  reader.join();
  sqlite3_close(backup);

  EXPECT_FALSE(fs::exists(s.storeFile().string() + "-wal"));
  EXPECT_FALSE(fs::exists(s.storeFile().string() + "-shm"));
  EXPECT_EQ(tagsInCopyOf(s.storeFile()), (std::vector<std::string>{"t1", "t2", "t3"}));
  try {
    db.allTags();
    ADD_FAILURE() << "the closed store was read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The store is closed");
  }
  EXPECT_TRUE(db.close(10ms)) << "a second close has nothing to do";
}

// A read that outlasts the wait keeps the log beside the store (as after kill -9: nothing is
// lost), and ends without harm afterwards.
TEST(StoreClose, AReadThatOutlastsTheWaitKeepsTheLogAndEndsSafely) {
  TestStore s;
  Database& db = s.open();
  db.createTag(tagOfAsset("t1", "a1"));
  auto view = db.sideView(1);
  db.createTag(tagOfAsset("t2", "a1"));
  EXPECT_FALSE(db.close(100ms));
  EXPECT_EQ(std::get<int64_t>(view->reader(0).select("SELECT count(*) AS n FROM moor_tags;").at(0)["n"]), 1);
  view.reset();
}

}  // namespace
}  // namespace kalvex::database

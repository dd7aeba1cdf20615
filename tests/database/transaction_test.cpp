// Transactions against a second connection that holds locks, as another process would: a
// commit that SQLite refuses must take the whole transaction with it and say so, and the
// connection's depth must always match SQLite's, so that a later commit really commits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "database/connection.h"
#include "database/sqlite_error.h"
#include "database/transaction.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TransactionTest : public ::testing::Test {
 protected:
  TransactionTest() {
    std::random_device rd;
    file_ = fs::temp_directory_path() / ("kalvex-tx-" + std::to_string(rd()) + ".sqlite");
    ours_ = std::make_unique<Connection>(file_);
    ours_->execute("CREATE TABLE t (id TEXT NOT NULL, PRIMARY KEY (id));");
    ours_->setBusyTimeout(100);
    sqlite3_open(file_.c_str(), &outside_);
  }
  ~TransactionTest() override {
    sqlite3_close(outside_);
    ours_.reset();
    fs::remove(file_);
  }
  void outside(const char* sql) { ASSERT_EQ(sqlite3_exec(outside_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Rows as a fresh connection sees them: what is in the file.
  int rowsInFile() {
    sqlite3* reader = nullptr;
    sqlite3_open(file_.c_str(), &reader);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM t;", -1, &s, nullptr);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(reader);
    return n;
  }
  void insertCommitted(const std::string& id) {
    Transaction t(*ours_);
    ours_->execute("INSERT INTO t (id) VALUES (?);", {id});
    t.commit();
  }

  fs::path file_;
  std::unique_ptr<Connection> ours_;
  sqlite3* outside_ = nullptr;
};

TEST_F(TransactionTest, ARefusedCommitRollsEverythingBackAndLaterCommitsReachTheFile) {
  // A reader blocks the commit of the rollback journal past the busy timeout.
  outside("BEGIN; SELECT count(*) FROM t;");
  {
    Transaction outer(*ours_);
    ours_->execute("INSERT INTO t (id) VALUES ('a');");
    {
      Transaction inner(*ours_);
      ours_->execute("INSERT INTO t (id) VALUES ('b');");
      inner.commit();
    }
    EXPECT_THROW(outer.commit(), SqliteError);
    EXPECT_EQ(ours_->depth(), 0);
    EXPECT_FALSE(ours_->inTransaction());
  }
  outside("COMMIT;");
  EXPECT_EQ(rowsInFile(), 0);

  insertCommitted("c");
  EXPECT_EQ(rowsInFile(), 1) << "a commit after a refused one must reach the file";
  EXPECT_EQ(ours_->depth(), 0);
}

TEST_F(TransactionTest, AWriteLockHeldBrieflyIsWaitedFor) {
  ours_->setBusyTimeout(Connection::kBusyTimeoutMs);
  outside("BEGIN IMMEDIATE;");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    sqlite3_exec(outside_, "COMMIT;", nullptr, nullptr, nullptr);
  });
  EXPECT_NO_THROW(insertCommitted("a"));
  release.join();
  EXPECT_EQ(rowsInFile(), 1);
}

TEST_F(TransactionTest, AWriteLockHeldTooLongFailsTheBeginAndLeavesNoTransaction) {
  outside("BEGIN IMMEDIATE;");
  EXPECT_THROW(insertCommitted("a"), SqliteError);
  EXPECT_EQ(ours_->depth(), 0);
  EXPECT_FALSE(ours_->inTransaction());
  outside("COMMIT;");
  insertCommitted("b");
  EXPECT_EQ(rowsInFile(), 1);
}

TEST_F(TransactionTest, ATransactionThatSqliteAbortedCannotBeCommittedByAnOuterLevel) {
  Transaction outer(*ours_);
  ours_->execute("INSERT INTO t (id) VALUES ('a');");
  {
    Transaction inner(*ours_);
    // What an I/O error or a full disk does: SQLite ends the whole transaction itself.
    ours_->execute("ROLLBACK;");
    EXPECT_THROW(inner.commit(), SqliteError);
    EXPECT_EQ(ours_->depth(), 0);
  }
  EXPECT_THROW(outer.commit(), SqliteError);
  insertCommitted("b");
  EXPECT_EQ(rowsInFile(), 1);
}

}  // namespace
}  // namespace kalvex::database

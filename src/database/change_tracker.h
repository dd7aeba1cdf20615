// Which tables committed writes changed, and the watched queries that re-run for them.
//
// Row changes are noted per transaction level: an inner level that commits hands its tables to
// the level around it, a level that rolls back forgets them, and the outermost commit (or a
// write outside any transaction) marks them dirty. The first dirty mark of a loop turn posts one
// flush to the loop; the flush re-runs every watch of a dirty table once.
//
// Rows are followed the same way: each changed row gives its keys (row_key.h), and the keys of
// what a commit changed are told at once to `committedRows` listeners, so that what was built
// from other rows can be kept.
#pragma once

#include <exception>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/stream.h"
#include "database/connection.h"

namespace boost::asio {
class io_context;
}

namespace kalvex::database {

// The keys of the rows that committed writes changed. `unknown`: some row could not be told
// apart (its table's columns were not known yet), so anything may have changed.
struct CommittedRows {
  std::vector<uint64_t> keys;
  bool unknown = false;
};

class ChangeTracker : public TransactionObserver, public std::enable_shared_from_this<ChangeTracker> {
 public:
  struct Watch {
    std::string table;
    std::function<void()> run;  // runs the query and emits its result or its error
    bool active = true;
  };

  explicit ChangeTracker(boost::asio::io_context& loop) : loop_(loop) {}

  void rowChanged(const RowChange& change, int depth);
  // The stored column names of a table, in the table's order: a changed row's text values are
  // keyed by them.
  void setColumns(std::string table, std::vector<std::string> names);
  Subject<CommittedRows>& committedRows() { return committedRows_; }
  void onBegin(int depth) override;
  void onEnd(int depth, bool committed) override;
  // Calls `done` once the current transaction has ended: true when the outermost level
  // committed, false as soon as a level holding it rolled back. Outside a transaction, at once
  // with true.
  void whenTransactionEnds(std::function<void(bool committed)> done);

  std::shared_ptr<Watch> add(std::string table, std::function<void()> run);
  void remove(const std::shared_ptr<Watch>& watch);
  // Runs a watch's query once, on the loop, while it is still active.
  void post(const std::shared_ptr<Watch>& watch);

  // Counts the committed changes of a table, from the commit itself (watches run a loop turn
  // later): what was read at one count still holds while the count stays.
  uint64_t generation(std::string_view table) const;
  // Counts every change of a table's rows as this connection sees them: each row written,
  // committed or not, and each rollback that takes writes back. What was read at one version
  // still holds while the version stays, inside a transaction too.
  uint64_t version(std::string_view table) const;

 private:
  struct Level {
    std::set<std::string> tables;
    CommittedRows rows;
    std::vector<std::function<void(bool)>> ends;
  };
  void markDirty(const Level& level);
  void flush();

  boost::asio::io_context& loop_;
  std::vector<Level> levels_;
  std::map<std::string, std::vector<std::string>, std::less<>> columns_;
  Subject<CommittedRows> committedRows_;
  std::set<std::string> dirty_;
  bool flushPosted_ = false;
  std::vector<std::shared_ptr<Watch>> watches_;
  std::map<std::string, uint64_t, std::less<>> generations_;
  std::map<std::string, uint64_t, std::less<>> versions_;
};

}  // namespace kalvex::database

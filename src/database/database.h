// The one store of the service: the SQLite file under the data directory, opened once on first
// use (moving older locations, creating the file, creating or upgrading the tables to version
// 31), its generic row operations, its named accessors and its watched queries.
//
// Everything runs on the service loop; SQLite is called synchronously. Every operation opens
// the store first; after a failed open each fails at once with the open's error. Requests write
// through `write`, which waits for another program's lock without stopping the loop; any other
// statement waits a few milliseconds for such a lock at most and then fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "database/bad_state_error.h"
#include "database/change_tracker.h"
#include "database/connection.h"
#include "database/database_options.h"
#include "database/disk_full_error.h"
#include "database/eq.h"
#include "database/named_accessors.h"
#include "database/read_passes.h"
#include "database/row.h"
#include "database/row_key.h"
#include "database/schema.h"
#include "database/select_memo.h"
#include "database/side_readers.h"
#include "database/transaction.h"
#include "database/verification.h"
#include "database/watched.h"
#include "database/write_lock.h"

namespace boost::asio {
class io_context;
}

namespace kalvex::database {

// The generic row operations are below; the read passes (read_passes.h) and the named
// accessors, one per table (named_accessors.h), come from its bases.
class Database : public ReadPasses, public NamedAccessors<Database> {
 public:
  Database(boost::asio::io_context& loop, DatabaseOptions options);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs the open once; later calls return at once, or rethrow the failed open's error. The
  // content files without a format row are swept after the open, on a thread of its own: a
  // start need not wait for a look at every file.
  void open();
  // Closes the store for good (at the stop), within `wait`: what is attached writes its waiting
  // rows, every later operation and every write still waiting for another program's lock fails
  // with "The store is closed" (StoreClosedError: work the stop ended), the reads of this process end
  // (a statement on a side connection is interrupted, no further read is lent) and their
  // connections close, the log is copied into the store file and cut to nothing, and the loop's
  // connection closes, which removes the log when no other connection has the store open. True
  // when the store file alone holds every commit. Only on the loop thread.
  bool close(std::chrono::milliseconds wait);
  // The same, for the stop of a running service: the loop goes on turning while the reads let go
  // of their connections and the waiting writes give up, so that work queued behind them on the
  // loop or on workers (whose next job waits for the loop) ends too.
  boost::asio::awaitable<bool> closeTurning(std::chrono::milliseconds wait);
  // Waits until that sweep has ended (at once when none runs).
  void finishContentSweep();
  boost::asio::awaitable<void> waitForOpen();
  bool isOpen() const { return state_ == State::kOpen; }

  std::string machineName() const;
  std::filesystem::path dataDirectory() const;
  std::shared_ptr<LanguageClassifier> classifier() const { return options_.classifier; }
  const DatabaseOptions& options() const { return options_; }

  // Raw statements, schema operations and transactions (the migrations, the assets facade).
  Connection& connection();
  // Runs f inside a transaction level, committed when f returns, rolled back when it throws.
  template <class F>
  decltype(auto) transaction(F&& f) {
    Transaction t(connection());
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      f();
      t.commit();
    } else {
      decltype(auto) result = f();
      t.commit();
      return result;
    }
  }

  // Runs f in a transaction once the store's write lock is ours: while another program holds it,
  // the loop goes on serving and this caller waits (first come, first served) up to
  // options().writeLock.wait, then gets StoreBusyError with nothing written. f runs within one
  // loop turn (it cannot wait), so no other request's writes ever join its transaction. Inside
  // a transaction already, f runs in a savepoint of it.
  // A full disk met anywhere inside f or its commit fails it with DiskFullError, however the
  // callers in between wrapped that failure.
  template <class F>
  boost::asio::awaitable<std::decay_t<std::invoke_result_t<F&>>> write(F f) {
    std::optional<Transaction> level;
    co_await beginWrite(level);
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      runAndCommit(f, *level);
    } else {
      co_return runAndCommit(f, *level);
    }
  }

  // Reads every row of R's table into the current read pass now, so that other threads can be
  // lent it (LentReads). Only inside a ReadPass.
  template <RowType R>
  void readWhole() {
    if (!inPass()) throw std::logic_error("A whole table is read only inside a read pass");
    passTable<R>([this] { return readAll<R>(); });
  }

  // A view of the committed store on up to `wanted` connections of its own, for reading whole
  // tables on other threads (side_readers.h). Only on the loop thread, outside a transaction.
  // Raises SqliteError when no side connection can be opened.
  std::unique_ptr<SideReaders::View> sideView(size_t wanted);
  // Whether `table` holds a row whose id is `id` in the store as last committed: what a list
  // made from an earlier view asks of a row gone since. Any thread: off the loop it reads on a
  // side connection of its own.
  bool storedNow(std::string_view table, const std::string& id);
  // Every row of each table R..., read side by side on `view`'s connections, for threads that
  // are lent them (LentReads). Each table is read in a few ranges of rowids, joined in order, so
  // that one large table does not hold up the others. Touches nothing of the loop's, so any
  // thread may call it.
  template <RowType... R>
  std::unique_ptr<TableReadCache> readWholeTogether(SideReaders::View& view) const {
    std::tuple<std::vector<std::vector<R>>...> pieces;
    std::vector<std::function<void(Connection&)>> reads;
    auto plan = [&]<class T>(std::vector<std::vector<T>>& into) {
      const auto [low, high] = rowidBounds(view.reader(0), T::kTableName);
      const __int128 span = static_cast<__int128>(high) - low + 1;
      const size_t count = span > 0 ? static_cast<size_t>(std::min<__int128>(span, view.size())) : 1;
      into.resize(count);
      for (size_t p = 0; p < count; ++p) {
        const auto from = static_cast<int64_t>(low + span * p / count);
        const auto to = static_cast<int64_t>(low + span * (p + 1) / count - 1);
        reads.push_back([this, &into, p, from, to](Connection& c) { into[p] = readRangeFrom<T>(c, from, to); });
      }
    };
    std::apply([&](auto&... each) { (plan(each), ...); }, pieces);
    std::vector<std::exception_ptr> failures(reads.size());
    view.spread(reads.size(), [&](size_t i, Connection& c) {
      try {
        reads[i](c);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
    for (const auto& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    auto tables = std::make_unique<TableReadCache>();
    std::apply([&](auto&... each) { (tables->add(joined(each)), ...); }, pieces);
    return tables;
  }

  // Tells the keys of the rows each commit (or write outside a transaction) changed, at once.
  Subscription onCommittedRows(std::function<void(const CommittedRows&)> listener);

  // How many committed changes `table` has seen (see ChangeTracker::generation).
  uint64_t changeCount(std::string_view table) const { return tracker_->generation(table); }
  // A value worked out from one table's rows (an index, a parsed column), kept while those rows
  // stay as they are: any row change of the table, committed or not, and any rollback of one
  // drops it. Nothing when no value of that type is kept for the table's current rows.
  template <class T>
  std::shared_ptr<T> kept(std::string_view table) const {
    auto found = kept_.find(table);
    if (found == kept_.end() || found->second.version != tracker_->version(table) ||
        found->second.type != std::type_index(typeid(T))) {
      return nullptr;
    }
    return std::static_pointer_cast<T>(found->second.value);
  }
  // Which state of `table` kept values are of: it moves with every row change and rollback.
  uint64_t tableVersion(std::string_view table) const { return tracker_->version(table); }
  // Keeps `value` for the table's rows as they are now (after the caller's own writes).
  template <class T>
  void keep(std::string_view table, std::shared_ptr<T> value) {
    auto found = kept_.find(table);
    if (found == kept_.end()) found = kept_.emplace(std::string(table), Kept{}).first;
    found->second = Kept{tracker_->version(table), std::type_index(typeid(T)), std::move(value)};
  }

  // Calls `done` once the current transaction has ended: with true when it committed (at once
  // outside a transaction), with false when the level it was asked in rolled back.
  void whenTransactionEnds(std::function<void(bool committed)> done) { tracker_->whenTransactionEnds(std::move(done)); }

  // The one object of type T kept beside this store, made from it on first use and destroyed
  // before the store closes. Unlike a kept value, no row change drops it.
  template <class T>
  T& attached() {
    auto& slot = attached_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(*this);
    return *std::static_pointer_cast<T>(slot);
  }

  boost::asio::io_context& loop() { return loop_; }

  // While one lives, a select that repeats an earlier one of the same table's rows is answered
  // from the memo (select_memo.h) instead of SQLite. The store's own writes are seen; another
  // program's are not, so it belongs inside a write transaction, where no other program writes.
  // Memos nest: the outermost one keeps the rows. Only on the loop thread.
  class ReadMemo : OutermostScope<SelectMemo> {
   public:
    explicit ReadMemo(Database& db) : OutermostScope(db.memo_) {}
  };

  // Calls `onChange` once per loop turn in which committed writes changed `table`, until
  // cancelled. Nothing is read.
  Subscription onTableChange(std::string table, std::function<void()> onChange);

  // ---- generic row operations --------------------------------------------------------------

  template <RowType R>
  std::vector<R> all() {
    return where<R>({});
  }

  // The rows whose columns equal the values (joined by AND), in SQLite's natural order.
  template <RowType R>
  std::vector<R> where(std::initializer_list<Eq> tests) {
    return select<R>(std::vector<Eq>(tests));
  }

  // Exactly one row: "Bad state: No element" or "Bad state: Too many elements" otherwise.
  template <RowType R>
  R single(std::initializer_list<Eq> tests) {
    auto rows = where<R>(tests);
    if (rows.empty()) throw BadStateError("No element");
    if (rows.size() > 1) throw BadStateError("Too many elements");
    return std::move(rows.front());
  }

  // Plain insert; absent values are left out so that column defaults apply. SQLite's row id.
  // A row that fails its verification (verification.h) raises VerificationError, unwritten.
  template <class W>
    requires RowType<RowRecord<W>>
  int64_t insert(const W& row) {
    auto cols = toColumns(row, true, options_.secrets.get());
    checkBoundColumns(row, cols, true);
    std::string sql = "INSERT INTO " + std::string(RowRecord<W>::kTableName);
    std::vector<SqlValue> values;
    if (cols.empty()) {
      sql += " DEFAULT VALUES;";
    } else {
      std::string names, marks;
      for (auto& [name, value] : cols) {
        names += (names.empty() ? "" : ", ") + std::string(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(std::move(value));
      }
      sql += " (" + names + ") VALUES (" + marks + ");";
    }
    connection().execute(sql, values);
    return connection_->lastInsertRowId();
  }

  // Rewrites every column of the stored row with the same id, absent values as NULL. False
  // when no row has that id. Verified as for an insert first.
  template <class W>
    requires RowType<RowRecord<W>>
  bool replace(const W& row) {
    auto cols = toColumns(row, false, options_.secrets.get());
    checkBoundColumns(row, cols, true);
    std::string sets;
    std::vector<SqlValue> values;
    SqlValue id;
    for (auto& [name, value] : cols) {
      if (name == "id") {
        id = value;
        continue;
      }
      sets += (sets.empty() ? "" : ", ") + std::string(name) + " = ?";
      values.push_back(std::move(value));
    }
    values.push_back(std::move(id));
    return connection().execute("UPDATE " + std::string(RowRecord<W>::kTableName) + " SET " + sets + " WHERE id = ?;",
                                values) > 0;
  }

  // Deletes the row with the row's id; the number deleted (0 or 1).
  template <RowType R>
  int64_t remove(const R& row) {
    SqlValue id;
    for (auto& [name, value] : toColumns(row, false)) {
      if (name == "id") id = std::move(value);
    }
    return removeWithId<R>(std::move(id));
  }
  // Deletes the row with this id without reading it: sealed columns need no key to go.
  template <RowType R>
  int64_t removeWithId(SqlValue id) {
    return connection().execute("DELETE FROM " + std::string(R::kTableName) + " WHERE id = ?;", {std::move(id)});
  }
  // How many rows the table holds, read without their values.
  template <RowType R>
  int64_t rowCount() {
    return rowCount(R::kTableName);
  }
  // The same for the table of this name (one of the schema's, never outside text).
  int64_t rowCount(std::string_view table) {
    const auto rows = connection().select("SELECT COUNT(*) AS n FROM " + std::string(table) + ";");
    return std::get<int64_t>(rows.at(0)["n"]);
  }

  template <RowType R>
  Watched<std::vector<R>> watchAll() {
    return Watched<std::vector<R>>(tracker_, std::string(R::kTableName), [this] { return all<R>(); });
  }

  // Re-runs on a change of any user row; a result without exactly one row is an error event
  // "Bad state: Expected exactly one element, but got <n>".
  Watched<MoorUser> watchUser(const std::string& id);
  // Whether any secret column holds a sealed value (a new sealing key would orphan it).
  bool hasSealedValues();


 private:
  template <class F>
  static std::decay_t<std::invoke_result_t<F&>> runAndCommit(F& f, Transaction& level) {
    const uint64_t fullBefore = diskFullRaised();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        f();
        level.commit();
      } else {
        std::decay_t<std::invoke_result_t<F&>> result = f();
        level.commit();
        return result;
      }
    } catch (const DiskFullError&) {
      throw;
    } catch (const std::exception& e) {
      if (diskFullRaised() != fullBefore) throw DiskFullError(e.what());
      throw;
    }
  }

  friend class NamedAccessors<Database>;
  // kEnding: closing, its reads ending; nothing else may use the store any more.
  enum class State { kClosed, kOpening, kOpen, kFailed, kEnding, kEnded };

  void runOpen();
  void ensureOpen();
  // The first steps of a close: the waiting rows written, every later use refused, the reads ended.
  void endUse();
  // Opens the transaction level of `write`, waiting for the lock when it opens the outermost one.
  boost::asio::awaitable<void> beginWrite(std::optional<Transaction>& level);
  // Gives the tracker every table's column names, so that changed rows are told by their keys.
  void startCheckpointer();
  void startContentSweep(const std::filesystem::path& file);
  void followColumns();

  template <RowType R>
  R byId(const std::string& id) {
    return single<R>({{"id", id}});
  }

  template <RowType R>
  std::vector<R> select(const std::vector<Eq>& tests) {
    if (auto* keys = readKeys()) keys->push_back(readKey<R>(tests));
    if (auto rows = fromPasses<R>(tests, [this] { return readAll<R>(); })) return std::move(*rows);
    // A whole table is not kept: only the few rows a stretch of work reads again.
    Connection* lent = lentConnection();
    std::string memoKey;
    if (memo_ && !lent && !tests.empty()) {
      memoKey = SelectMemo::key(R::kTableName, tests);
      if (const auto* kept = memo_->find<R>(memoKey, tracker_->version(R::kTableName))) return *kept;
    }
    std::string sql = "SELECT * FROM " + std::string(R::kTableName);
    std::vector<SqlValue> values;
    for (size_t i = 0; i < tests.size(); ++i) {
      // Column names come from the table's own declaration, never from the caller's text.
      if (!hasColumn<R>(tests[i].column)) {
        throw std::invalid_argument("No column " + std::string(tests[i].column) + " in " + std::string(R::kTableName));
      }
      sql += (i == 0 ? " WHERE " : " AND ") + std::string(tests[i].column) + " = ?";
      values.push_back(tests[i].value);
    }
    Statement s = (lent ? *lent : connection()).prepare(sql + ";");
    s.bindAll(values);
    std::vector<R> rows = stepRows<R>(s);
    if (!memoKey.empty()) memo_->keep(std::move(memoKey), tracker_->version(R::kTableName), rows);
    return rows;
  }

  // Every row of R's table, from SQLite.
  template <RowType R>
  std::vector<R> readAll() {
    Statement s = connection().prepare("SELECT * FROM " + std::string(R::kTableName) + ";");
    return stepRows<R>(s);
  }
  // The rows of R's table whose rowids are in [from, to], in rowid order.
  template <RowType R>
  std::vector<R> readRangeFrom(Connection& c, int64_t from, int64_t to) const {
    Statement s = c.prepare("SELECT * FROM " + std::string(R::kTableName) + " WHERE rowid BETWEEN ? AND ?;");
    const SqlValue bounds[] = {SqlValue(from), SqlValue(to)};
    s.bindAll(bounds);
    return stepRows<R>(s);
  }
  // The lowest and highest rowid of a table; {1, 0} when it has no row.
  static std::pair<int64_t, int64_t> rowidBounds(Connection& c, std::string_view table);
  template <RowType R>
  static std::unique_ptr<TableReadCache::Rows<R>> joined(std::vector<std::vector<R>>& pieces) {
    auto rows = std::make_unique<TableReadCache::Rows<R>>();
    if (pieces.size() == 1) {
      rows->rows = std::move(pieces.front());
      return rows;
    }
    size_t count = 0;
    for (const auto& piece : pieces) count += piece.size();
    rows->rows.reserve(count);
    for (auto& piece : pieces) std::move(piece.begin(), piece.end(), std::back_inserter(rows->rows));
    return rows;
  }

  // Every row a prepared select of R's table gives.
  template <RowType R>
  std::vector<R> stepRows(Statement& s) const {
    std::vector<int> indexes = resultIndexes<R>(s);
    std::vector<R> rows;
    while (s.step()) rows.push_back(readRow<R>(s, indexes, options_.secrets.get()));
    return rows;
  }

  // The key of a select: its one test of a text column (not sealed) against a text value short
  // enough to key, else its whole table.
  template <RowType R>
  uint64_t readKey(const std::vector<Eq>& tests) {
    if (tests.size() == 1) {
      if (const auto* value = std::get_if<std::string>(&tests.front().value); value && keyedText(*value)) {
        bool byText = false;
        forEachColumn<R>([&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if (c.sqlName == tests.front().column) byText = C::CodecType::kType == SqlType::kText && !c.secret;
        });
        if (byText) return columnKey(R::kTableName, tests.front().column, *value);
      }
    }
    return tableKey(R::kTableName);
  }

  boost::asio::io_context& loop_;
  DatabaseOptions options_;
  State state_ = State::kClosed;
  std::exception_ptr openError_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::unique_ptr<SideReaders> sideReaders_;  // made on first use
  WriteLock writeLock_;
  std::shared_ptr<ChangeTracker> tracker_;
  struct Kept {
    uint64_t version = 0;
    std::type_index type = std::type_index(typeid(void));
    std::shared_ptr<void> value;
  };
  std::map<std::string, Kept, std::less<>> kept_;
  std::unique_ptr<SelectMemo> memo_;  // while a ReadMemo is open
  // Last, so that what is attached goes while the connection is still open.
  std::map<std::type_index, std::shared_ptr<void>> attached_;
  // The sweep of the content files (content_sweep.h), started when the store has opened; last, so
  // that it is waited for first.
  std::jthread sweeper_;
};

}  // namespace kalvex::database

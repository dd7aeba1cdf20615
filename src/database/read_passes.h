// The store's read passes: while a pass is open, a select of one column's value (or of a whole
// table) is answered from that table read once (table_read_cache.h), on the loop or on a thread
// the loop lent its reads to; and read traces, which collect the keys of what was read
// (row_key.h). A base of Database, which reads the tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "database/column.h"
#include "database/eq.h"
#include "database/outermost_scope.h"
#include "database/row.h"
#include "database/store_closed_error.h"
#include "database/table_read_cache.h"

namespace kalvex::database {

class Connection;

class ReadPasses {
 public:
  // A pass of whole-table reads while the handle lives. Passes nest: the outermost one's tables
  // serve the inner ones.
  class ReadPass : OutermostScope<TableReadCache> {
   public:
    explicit ReadPass(ReadPasses& store) : OutermostScope(store.readCache_) {}
  };

  // While the handle lives, the key of every select (row_key.h) is added to `keys`: what was
  // read changes only with a commit that carries one of them (see onCommittedRows). Traces
  // nest; an inner one's keys are the outer one's too.
  class ReadTrace {
   public:
    ReadTrace(ReadPasses& store, std::vector<uint64_t>& keys) : store_(store), keys_(keys), outer_(store.readKeys()) {
      store_.readKeys() = &keys_;
    }
    ~ReadTrace() {
      store_.readKeys() = outer_;
      if (outer_) outer_->insert(outer_->end(), keys_.begin(), keys_.end());
    }
    ReadTrace(const ReadTrace&) = delete;
    ReadTrace& operator=(const ReadTrace&) = delete;

   private:
    ReadPasses& store_;
    std::vector<uint64_t>& keys_;
    std::vector<uint64_t>* outer_;
  };

 private:
  // Reads lent to this thread (LentReads).
  struct Lent {
    const ReadPasses* store;
    TableReadCache* tables;  // or else
    Connection* connection;
    std::vector<uint64_t>* keys;
  };
  static inline thread_local Lent* lent_ = nullptr;

 public:
  // On another thread, while the loop thread waits for it: the selects of this thread through
  // `store` are answered from the tables the loop's current read pass holds (see
  // Database::readWhole), and their keys go to this thread's ReadTrace. A select those tables
  // cannot answer throws NotLentError: SQLite is never reached from here. Until every such
  // handle is gone the loop thread reads only through a LentReads of its own, writes nothing and
  // keeps its pass open.
  class LentReads {
   public:
    explicit LentReads(ReadPasses& store)
        : lent_{&store, store.readCache_.get(), nullptr, nullptr}, outer_(ReadPasses::lent_) {
      if (!lent_.tables) throw std::logic_error("Reads are lent only from inside a read pass");
      refuseOnceEnded(store);
      ReadPasses::lent_ = &lent_;
    }
    // The same from tables read apart from any pass (Database::readWholeTogether), which the
    // caller keeps unchanged while the handle lives; the loop thread is free meanwhile.
    LentReads(ReadPasses& store, TableReadCache& tables)
        : lent_{&store, &tables, nullptr, nullptr}, outer_(ReadPasses::lent_) {
      refuseOnceEnded(store);
      ReadPasses::lent_ = &lent_;
    }
    // The same from a connection of a view of the store (side_readers.h), which this thread alone
    // uses while the handle lives: each select reads only the rows it asks for, by their indexes,
    // for a few assets out of many, where reading every table whole would cost far more.
    LentReads(ReadPasses& store, Connection& reader)
        : lent_{&store, nullptr, &reader, nullptr}, outer_(ReadPasses::lent_) {
      refuseOnceEnded(store);
      ReadPasses::lent_ = &lent_;
    }
    ~LentReads() { ReadPasses::lent_ = outer_; }
    LentReads(const LentReads&) = delete;
    LentReads& operator=(const LentReads&) = delete;

   private:
    // Work that lends itself reads item by item (an asset each) stops at its next item once the
    // store's reads have ended: its answer would go nowhere.
    static void refuseOnceEnded(const ReadPasses& store) {
      if (store.readsEnded_.load(std::memory_order_relaxed)) throw StoreClosedError();
    }

    Lent lent_;
    Lent* outer_;
  };
  struct NotLentError : std::logic_error {
    using std::logic_error::logic_error;
  };

 protected:
  // The current pass's answer to a select of R, when it has one. A table the loop's pass does not
  // hold yet is read with `readAll` (every row of R's table) first.
  template <RowType R, class ReadAll>
  std::optional<std::vector<R>> fromPasses(const std::vector<Eq>& tests, ReadAll&& readAll) {
    if (lentHere()) {
      if (lent_->connection) return std::nullopt;  // read from that connection
      auto* table = lent_->tables->find<R>();
      auto position = passColumn<R>(tests);
      if (!table || !position) throw NotLentError("A read of " + std::string(R::kTableName) + " was not lent");
      return fromPass(*table, *position, tests);
    }
    if (readCache_) {
      if (auto position = passColumn<R>(tests)) return fromPass(passTable<R>(readAll), *position, tests);
    }
    return std::nullopt;
  }

  // R's table in the current read pass, read with `readAll` on first use.
  template <RowType R, class ReadAll>
  TableReadCache::Rows<R>& passTable(ReadAll&& readAll) {
    if (auto* table = readCache_->find<R>()) return *table;
    auto rows = std::make_unique<TableReadCache::Rows<R>>();
    rows->rows = readAll();
    return readCache_->add(std::move(rows));
  }

  bool inPass() const { return static_cast<bool>(readCache_); }
  // From now on no reads are lent (LentReads raises "The store is closed"). Any thread.
  void endLentReads() { readsEnded_ = true; }
  // A row changed: the pass's tables are read again on their next use.
  void forgetPassTables() {
    if (readCache_) readCache_->clear();
  }
  // Whether this thread's reads are lent (LentReads): they read an earlier state than the store's.
  bool lentHere() const { return lent_ && lent_->store == this; }
  // The connection this thread's selects read from when one is lent to it, else nothing.
  Connection* lentConnection() const { return lentHere() ? lent_->connection : nullptr; }
  // Where this thread's ReadTrace collects keys.
  std::vector<uint64_t>*& readKeys() { return lentHere() ? lent_->keys : readKeys_; }

 private:
  // Where a read pass answers a select from: the position of the column of its one test (a plain
  // text column that is not sealed, against a text value), kAllRows for no test; nothing when a
  // pass cannot answer it.
  static constexpr size_t kAllRows = SIZE_MAX;
  template <RowType R>
  static std::optional<size_t> passColumn(const std::vector<Eq>& tests) {
    if (tests.empty()) return kAllRows;
    if (tests.size() > 1 || !std::holds_alternative<std::string>(tests.front().value)) return std::nullopt;
    std::optional<size_t> position;
    size_t at = 0;
    forEachColumn<R>([&](const auto& c) {
      if (c.sqlName == tests.front().column && !c.secret) position = at;
      ++at;
    });
    if (position && !TableReadCache::Rows<R>::indexable(*position)) return std::nullopt;
    return position;
  }

  template <RowType R>
  static std::vector<R> fromPass(TableReadCache::Rows<R>& table, size_t position, const std::vector<Eq>& tests) {
    if (position == kAllRows) return table.rows;
    return table.matching(position, std::get<std::string>(tests.front().value));
  }

  std::unique_ptr<TableReadCache> readCache_;
  std::vector<uint64_t>* readKeys_ = nullptr;
  std::atomic<bool> readsEnded_ = false;
};

}  // namespace kalvex::database

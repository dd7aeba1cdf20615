// The format-metric rows of a store, and the identifiers added to them but not written yet.
//
// The row of a common pair lists every format classified that way: hundreds of kilobytes at
// 10,000 formats, so rewriting it with each new format made creation slower as the store grew.
// New formats are gathered once their creation commits and written to their rows together,
// within a second, before any other change to the rows, and when the store closes. Reads see
// them at once. After a stop that wrote nothing (kill -9, a power cut), `recover` finds the
// formats that no row lists and files them again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "core/model/format_metric.h"
#include "database/database.h"

namespace kalvex::storage {

class FormatMetricAdditions : public std::enable_shared_from_this<FormatMetricAdditions> {
 public:
  // How long an addition may wait before its row is written.
  static constexpr std::chrono::milliseconds kDelay{1000};

  explicit FormatMetricAdditions(database::Database& db);
  // Writes what is still waiting; a failure is logged (`recover` files it at the next start).
  ~FormatMetricAdditions();
  FormatMetricAdditions(const FormatMetricAdditions&) = delete;
  FormatMetricAdditions& operator=(const FormatMetricAdditions&) = delete;

  // Files the identifiers under the metric's pair once the current transaction commits
  // (nothing when it rolls back); the row is written within kDelay.
  void add(const core::FormatMetric& metric);
  // Writes every waiting identifier to its row now: in the caller's transaction when one is
  // open (waiting again if it rolls back), else in a transaction of its own.
  void write();
  // Adds the identifiers to the pair's first row at once, creating the row when there is none
  // (each identifier once); the row's id.
  std::string addNow(const core::FormatMetric& metric);
  // Files every format that no row lists under its classification's pair; how many.
  size_t recover();
  // The same for the formats among `candidates` (found unlisted by `unlisted` on another
  // connection) that are still unlisted now.
  size_t recover(const std::vector<std::string>& candidates);
  // The formats that no stored row lists, read on `reader` (any thread, any connection to the
  // store): the whole question stays in SQLite.
  static std::vector<std::string> unlisted(database::Connection& reader);

  // The rows as stored, with what adding to them needs, read on `reader` (a connection of a view
  // of the store, on any thread) for keepRows; rowsVersion tells, on the loop, which state of the
  // table the view reads.
  struct KeptRows;
  static uint64_t rowsVersion(const database::Database& db);
  static std::shared_ptr<KeptRows> readRows(database::Database& db, database::Connection& reader);
  // Keeps `rows` for the additions and counts to come, unless the table has changed since
  // `version`: the first of them after a start then need not read and parse every row on the
  // loop (hundreds of kilobytes a row at tens of thousands of formats).
  void keepRows(std::shared_ptr<KeptRows> rows, uint64_t version);

  // The identifiers added to one pair and not written yet.
  struct Pending {
    std::string generic;
    std::string specific;
    std::vector<std::string> identifiers;
    std::unordered_set<std::string> members;
  };
  using RowVisitor =
      std::function<void(const database::MoorFormatMetric& row, const std::vector<std::string>& waiting)>;

  // Each row as it will be once written, in stored row order, then the pairs that have no row
  // yet (an empty id): the row as stored and the identifiers waiting to be appended to it.
  void forEachRow(const RowVisitor& f);
  // What waits now: with the rows of a view of the store taken at the same instant, the rows as
  // forEachRow tells them, on any thread (`rows` read there, `waiting` taken here).
  const std::vector<Pending>& waiting() const { return pending_; }
  static void forEachRow(const std::vector<database::MoorFormatMetric>& rows, const std::vector<Pending>& waiting,
                         const RowVisitor& f);

 private:
  // The same for rows whose identifiers `listed(row, id)` tells apart.
  template <class Rows, class Listed>
  static void joinWaiting(const Rows& rows, const std::vector<Pending>& waiting, Listed listed, const RowVisitor& f);
  void queue(const std::string& generic, const std::string& specific, const std::vector<std::string>& identifiers);
  void schedule();
  static boost::asio::awaitable<void> writeWhenWritable(database::Database& db,
                                                        std::weak_ptr<FormatMetricAdditions> weak);
  std::string addToRow(std::string_view generic, std::string_view specific, const std::vector<std::string>& identifiers);

  database::Database& db_;
  std::vector<Pending> pending_;
  boost::asio::steady_timer timer_;
  bool scheduled_ = false;
};

}  // namespace kalvex::storage

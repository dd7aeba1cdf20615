/*
 * rowChanged counts each write in a table's version and files its table and row keys in the
 * innermost open Level, or in a one-off Level that is marked dirty at once outside a transaction.
 * onEnd pops a Level: a rollback bumps versions again and answers its waiters false, an inner
 * commit merges into the enclosing Level, and the depth-1 commit marks dirty and answers true.
 * markDirty posts at most one flush, which runs the active watches of dirty tables.
 */
#include "database/change_tracker.h"

#include "database/row_key.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace kalvex::database {

namespace {
void bump(std::map<std::string, uint64_t, std::less<>>& counts, std::string_view table) {
  auto found = counts.find(table);
  // A table seen for the first time is inserted at 0 and then incremented, so its first count is
  // 1; the lookup takes a string_view through the transparent comparator.
  if (found == counts.end()) found = counts.emplace(std::string(table), 0).first;
  ++found->second;
}
}  // namespace

void ChangeTracker::rowChanged(const RowChange& change, int depth) {
  const std::string_view table = change.table();
  bump(versions_, table);
  Level single;
  Level& level = depth == 0 || levels_.empty() ? single : levels_.back();
  level.tables.emplace(table);
  level.rows.keys.push_back(tableKey(table));
  auto names = columns_.find(table);
  // If the columns are unknown, or their count differs from the row's, keys could be tied to the
  // wrong names, so the row is flagged unknown instead.
  if (names == columns_.end() || static_cast<int>(names->second.size()) != change.columnCount()) {
    level.rows.unknown = true;
  } else {
    change.forEachText([&](int column, std::string_view text) {
      if (!keyedText(text)) return;
      level.rows.keys.push_back(columnKey(table, names->second[static_cast<size_t>(column)], text));
    });
  }
  // The address test tells whether the local Level was used; it must be marked now, because
  // nothing else holds it.
  if (&level == &single) markDirty(single);
}

void ChangeTracker::setColumns(std::string table, std::vector<std::string> names) {
  columns_[std::move(table)] = std::move(names);
}

void ChangeTracker::onBegin(int) { levels_.emplace_back(); }

void ChangeTracker::onEnd(int depth, bool committed) {
  if (levels_.empty()) return;
  Level level = std::move(levels_.back());
  levels_.pop_back();
  if (!committed) {
    // A rollback changes what this connection sees, so versions rise again while generations stay
    // put.
    for (const auto& table : level.tables) bump(versions_, table);
    for (auto& done : level.ends) done(false);
    return;
  }
  if (depth == 1) {
    markDirty(level);
    for (auto& done : level.ends) done(true);
  } else if (!levels_.empty()) {
    Level& outer = levels_.back();
    outer.tables.insert(level.tables.begin(), level.tables.end());
    outer.rows.keys.insert(outer.rows.keys.end(), level.rows.keys.begin(), level.rows.keys.end());
    outer.rows.unknown = outer.rows.unknown || level.rows.unknown;
    std::move(level.ends.begin(), level.ends.end(), std::back_inserter(outer.ends));
  }
}

void ChangeTracker::whenTransactionEnds(std::function<void(bool committed)> done) {
  if (levels_.empty()) {
    done(true);
  } else {
    levels_.back().ends.push_back(std::move(done));
  }
}

void ChangeTracker::markDirty(const Level& level) {
  const auto& tables = level.tables;
  if (tables.empty()) return;
  for (const auto& table : tables) ++generations_[table];
  committedRows_.emit(level.rows);
  dirty_.insert(tables.begin(), tables.end());
  // Only one flush is posted per batch. The weak pointer skips a tracker destroyed before the loop
  // runs; without shared_ptr ownership, weak_from_this is empty and the flush never runs.
  if (flushPosted_) return;
  flushPosted_ = true;
  boost::asio::post(loop_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->flush();
  });
}

uint64_t ChangeTracker::generation(std::string_view table) const {
  auto found = generations_.find(table);
  return found == generations_.end() ? 0 : found->second;
}

uint64_t ChangeTracker::version(std::string_view table) const {
  auto found = versions_.find(table);
  return found == versions_.end() ? 0 : found->second;
}

void ChangeTracker::flush() {
  // Cleared first so that a watch which writes again posts a new flush, and its tables land in the
  // fresh dirty_.
  flushPosted_ = false;
  std::set<std::string> dirty = std::exchange(dirty_, {});
  auto watches = watches_;  // a listener may add or cancel watches while we emit
  for (const auto& w : watches) {
    if (w->active && dirty.contains(w->table)) w->run();
  }
}

std::shared_ptr<ChangeTracker::Watch> ChangeTracker::add(std::string table, std::function<void()> run) {
  auto w = std::make_shared<Watch>(Watch{std::move(table), std::move(run), true});
  watches_.push_back(w);
  return w;
}

void ChangeTracker::remove(const std::shared_ptr<Watch>& watch) {
  // Cleared before erasing, so a copy held by a running flush or a posted run skips this watch.
  watch->active = false;
  std::erase(watches_, watch);
}

void ChangeTracker::post(const std::shared_ptr<Watch>& watch) {
  boost::asio::post(loop_, [w = std::weak_ptr<Watch>(watch)] {
    if (auto self = w.lock(); self && self->active) self->run();
  });
}

}  // namespace kalvex::database

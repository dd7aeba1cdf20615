/*
 * Batches the format ids added to the per-pair metric rows. add queues the ids once the caller's
 * transaction commits, and a one-second timer then runs write. write appends every pending pair to
 * its row in one transaction by extending the row's stored JSON text. A parsed copy of the rows,
 * with member sets and stored text, is kept by the database under the table name and refreshed
 * after each append. A batch that fails or rolls back is queued again ahead of newer additions.
 * recover queues again the formats that no row and no pending pair lists, and forEachRow merges
 * the pending ids into the rows for reads.
 */
#include <utility>

#include "facades/format_metric_additions.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "common/json.h"
#include "database/converters/list_converters.h"
#include "database/uuid.h"

namespace kalvex::storage {

using database::MoorFormatMetric;

// The rows as the store holds them, with what adding to a row needs: its identifiers as a set,
// and the JSON text that storing them writes. Kept by the store while the table is unchanged.
struct FormatMetricAdditions::KeptRows {
  // members holds row.identifiers for lookups, and stored is the JSON array text that addToRow
  // extends in place rather than serializing the whole list again.
  struct Entry {
    MoorFormatMetric row;
    std::unordered_set<std::string> members;
    std::string stored;
  };
  std::vector<Entry> entries;

  // Gives the first entry for the pair, or null; any later row of the same pair is never added to.
  Entry* find(std::string_view generic, std::string_view specific) {
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.row.generic == generic && e.row.specific == specific;
    });
    return entry == entries.end() ? nullptr : &*entry;
  }
};

namespace {

using KeptMetrics = FormatMetricAdditions::KeptRows;

// Builds the kept copy from rows read elsewhere, serializing each list with the SQL converter so
// that stored starts as the text the column would be given.
std::shared_ptr<KeptMetrics> madeFrom(std::vector<MoorFormatMetric> rows) {
  auto made = std::make_shared<KeptMetrics>();
  for (auto& row : rows) {
    KeptMetrics::Entry entry;
    entry.members.insert(row.identifiers.begin(), row.identifiers.end());
    entry.stored = database::StringArrayConverter::mapToSql(row.identifiers);
    entry.row = std::move(row);
    made->entries.push_back(std::move(entry));
  }
  return made;
}

std::shared_ptr<KeptMetrics> keptMetrics(database::Database& db) {
  // A copy the database already keeps is used as is; otherwise every row is read and parsed once,
  // and the result is kept under the table name.
  if (auto kept = db.kept<KeptMetrics>(MoorFormatMetric::kTableName)) return kept;
  auto made = madeFrom(db.allFormatMetrics());
  db.keep(MoorFormatMetric::kTableName, made);
  return made;
}

// The row of what joinWaiting walks: a kept entry, or a row read elsewhere.
const MoorFormatMetric& rowOf(const KeptMetrics::Entry& entry) { return entry.row; }
const MoorFormatMetric& rowOf(const MoorFormatMetric& row) { return row; }

}  // namespace

FormatMetricAdditions::FormatMetricAdditions(database::Database& db) : db_(db), timer_(db.loop()) {}

uint64_t FormatMetricAdditions::rowsVersion(const database::Database& db) {
  return db.tableVersion(MoorFormatMetric::kTableName);
}

std::shared_ptr<FormatMetricAdditions::KeptRows> FormatMetricAdditions::readRows(database::Database& db,
                                                                                 database::Connection& reader) {
  std::vector<MoorFormatMetric> rows;
  {
    // For this scope allFormatMetrics reads through reader's view, not through the main
    // connection.
    const database::Database::LentReads reads(db, reader);
    rows = db.allFormatMetrics();
  }
  return madeFrom(std::move(rows));
}

void FormatMetricAdditions::keepRows(std::shared_ptr<KeptRows> rows, uint64_t version) {
  // Dropped when null, when the table has changed since the view's version, or when a copy is
  // already kept.
  if (!rows || rowsVersion(db_) != version || db_.kept<KeptRows>(MoorFormatMetric::kTableName)) return;
  db_.keep(MoorFormatMetric::kTableName, std::move(rows));
}

// Flushes the queue synchronously; a throw is only logged, since an exception leaving a destructor
// would terminate the program.
FormatMetricAdditions::~FormatMetricAdditions() {
  try {
    write();
  } catch (const std::exception& e) {
    spdlog::error("Writing the format metrics failed ({}); they are filed again at the next start", e.what());
  }
}

void FormatMetricAdditions::add(const core::FormatMetric& metric) {
  // The pair is captured as wire strings and the ids are copied, and only a weak reference is
  // held, so a callback that fires after this object is gone does nothing.
  db_.whenTransactionEnds([weak = weak_from_this(), generic = std::string(record::wireOf(*metric.generic)),
                           specific = std::string(record::wireOf(*metric.specific)),
                           identifiers = *metric.identifiers](bool committed) {
    auto self = weak.lock();
    // A rollback drops the ids, so nothing is queued for work that did not commit.
    if (!committed || !self) return;
    self->queue(generic, specific, identifiers);
    self->schedule();
  });
}

void FormatMetricAdditions::queue(const std::string& generic, const std::string& specific,
                                  const std::vector<std::string>& identifiers) {
  // Merges into an existing pending pair, so each pair appears at most once in pending_; members
  // keeps ids unique and identifiers keeps first-seen order. Queuing [a,b] and then [b,c] for one
  // pair leaves [a,b,c].
  auto pair = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.generic == generic && p.specific == specific; });
  if (pair == pending_.end()) {
    pending_.push_back(Pending{.generic = generic, .specific = specific});
    pair = std::prev(pending_.end());
  }
  for (const auto& id : identifiers) {
    if (pair->members.insert(id).second) pair->identifiers.push_back(id);
  }
}

void FormatMetricAdditions::schedule() {
  // At most one timer is armed at a time; additions that arrive while it waits join the same
  // batch.
  if (scheduled_ || pending_.empty()) return;
  scheduled_ = true;
  timer_.expires_after(kDelay);
  timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    auto self = weak.lock();
    if (error || !self) return;
    // Cleared before the write is spawned, so ids queued during that write arm a new timer.
    self->scheduled_ = false;
    boost::asio::co_spawn(self->db_.loop(), writeWhenWritable(self->db_, weak), boost::asio::detached);
  });
}

// In line with the requests' writes, so that another program's lock is waited out rather than
// met with a failure each second. Not kept alive by the wait: a store that closes meanwhile
// writes the batch itself.
boost::asio::awaitable<void> FormatMetricAdditions::writeWhenWritable(database::Database& db,
                                                                      std::weak_ptr<FormatMetricAdditions> weak) {
  try {
    co_await db.write([&] {
      if (auto self = weak.lock()) self->write();
    });
  } catch (const std::exception& e) {
    // The batch waits again (write gave it back, or was never called) and is tried later.
    spdlog::warn("Writing the format metrics failed, trying again: {}", e.what());
    // Rescheduling waits another kDelay before the next try.
    if (auto self = weak.lock()) self->schedule();
  }
}

void FormatMetricAdditions::write() {
  // An empty queue opens no transaction at all.
  if (pending_.empty()) return;
  struct Batch {
    std::vector<Pending> pairs;
    bool givenBack = false;
  };
  // The queue is moved out first, so ids queued while this batch is written form the next batch;
  // the shared Batch outlives this call for the end-of-transaction callback.
  auto batch = std::make_shared<Batch>(Batch{.pairs = std::move(pending_)});
  pending_.clear();
  // Not written after all (the transaction did not begin, failed or was rolled back later): the
  // batch waits again, ahead of what came since.
  auto giveBack = [weak = weak_from_this(), batch] {
    auto self = weak.lock();
    // givenBack keeps the batch from being queued twice when the rollback callback and the catch
    // below both run.
    if (batch->givenBack || !self) return;
    batch->givenBack = true;
    // The batch is queued before the newer additions, so older ids stay ahead: with batch [a] and
    // later [b] for one pair, the queue becomes [a,b].
    auto later = std::move(self->pending_);
    self->pending_.clear();
    for (const auto& p : batch->pairs) self->queue(p.generic, p.specific, p.identifiers);
    for (const auto& p : later) self->queue(p.generic, p.specific, p.identifiers);
    self->schedule();
  };
  try {
    db_.transaction([&] {
      // Registered within the transaction, so a rollback gives the batch back even when it is the
      // rollback of an enclosing transaction after write has returned.
      db_.whenTransactionEnds([giveBack](bool committed) {
        if (!committed) giveBack();
      });
      for (const auto& p : batch->pairs) addToRow(p.generic, p.specific, p.identifiers);
    });
  } catch (...) {
    // A throw before or during the transaction also queues the batch again, and is then rethrown
    // so the caller sees the failure.
    giveBack();
    throw;
  }
}

std::string FormatMetricAdditions::addNow(const core::FormatMetric& metric) {
  // Bypasses the queue; staticCreate runs write before this, so waiting ids are already in the
  // rows when this appends.
  return addToRow(record::wireOf(*metric.generic), record::wireOf(*metric.specific), *metric.identifiers);
}

std::string FormatMetricAdditions::addToRow(std::string_view generic, std::string_view specific,
                                            const std::vector<std::string>& identifiers) {
  auto kept = keptMetrics(db_);
  auto* entry = kept->find(generic, specific);
  if (!entry) {
    // There is no row for the pair yet: one is created with a random v4 id and the identifiers,
    // and its id is returned.
    const std::string id = database::randomUuidV4();
    db_.createFormatMetric(MoorFormatMetric{
        .id = id, .generic = std::string(generic), .specific = std::string(specific), .identifiers = identifiers});
    return id;
  }
  // The stored text grows by the new identifiers' JSON, as writing the whole list would give it.
  std::vector<std::string> added;
  std::unordered_set<std::string> seen;
  std::string stored = entry->stored;
  for (const auto& i : identifiers) {
    // Skips ids the row already lists and repeats within this call.
    if (entry->members.contains(i) || !seen.insert(i).second) continue;
    // Inserts before the closing bracket, with a comma unless the array is empty: ["a"] plus b
    // gives ["a","b"], and [] plus a gives ["a"].
    stored.insert(stored.size() - 1, (stored.size() > 2 ? "," : "") + dumpJson(Json(i)));
    added.push_back(i);
  }
  // The other columns stay as they are: only the list is written.
  std::vector<database::SqlValue> values{std::move(stored), entry->row.id};
  db_.connection().execute("UPDATE " + std::string(MoorFormatMetric::kTableName) + " SET identifiers = ? WHERE id = ?;",
                           values);
  // The kept entry changes only after execute returns, so a failed statement leaves it matching
  // the stored text; the text is taken back from values, into which it was moved.
  entry->stored = std::move(std::get<std::string>(values.front()));
  for (auto& i : added) {
    entry->members.insert(i);
    entry->row.identifiers.push_back(std::move(i));
  }
  // Kept again after the statement, which changed the table.
  db_.keep(MoorFormatMetric::kTableName, kept);
  return entry->row.id;
}

namespace {

// The format ids a select of one id column gives.
std::vector<std::string> formatIds(database::Connection& connection, const std::string& sql) {
  std::vector<std::string> ids;
  auto rows = connection.prepare(sql);
  while (rows.step()) {
    auto id = rows.column(0);
    // Only text values are collected; a null or non-text id is skipped.
    if (auto* text = std::get_if<std::string>(&id)) ids.push_back(std::move(*text));
  }
  return ids;
}

}  // namespace

size_t FormatMetricAdditions::recover() {
  // Gives every format id as a candidate, so this reads the whole format table on the main
  // connection.
  return recover(formatIds(db_.connection(), "SELECT id FROM " + std::string(database::MoorFormat::kTableName) + ";"));
}

std::vector<std::string> FormatMetricAdditions::unlisted(database::Connection& reader) {
  // json_each expands each row's identifiers array, so SQLite itself finds the format ids that
  // appear in no row.
  return formatIds(reader, "SELECT id FROM " + std::string(database::MoorFormat::kTableName) +
                               " WHERE id NOT IN (SELECT value FROM " + std::string(MoorFormatMetric::kTableName) +
                               ", json_each(identifiers));");
}

size_t FormatMetricAdditions::recover(const std::vector<std::string>& candidates) {
  // After a clean stop every format is listed, and nothing more is read.
  if (candidates.empty()) return 0;
  auto kept = keptMetrics(db_);
  // A format counts as listed when the kept rows or the pending queue hold it, so ids already
  // waiting are not queued twice.
  const auto listed = [&](const std::string& id) {
    return std::any_of(kept->entries.begin(), kept->entries.end(), [&](const auto& e) { return e.members.contains(id); }) ||
           std::any_of(pending_.begin(), pending_.end(), [&](const auto& p) { return p.members.contains(id); });
  };
  std::vector<std::string> unlisted;
  for (const auto& id : candidates) {
    if (!listed(id)) unlisted.push_back(id);
  }
  size_t found = 0;
  for (const auto& id : unlisted) {
    // Reads each unlisted format's classification from its JSON column, one query per id; a format
    // deleted since the candidates were taken yields no row and is skipped.
    const auto rows = db_.connection().select(
        "SELECT json_extract(classification, '$.generic') AS generic, json_extract(classification, '$.specific') AS "
        "specific FROM " +
            std::string(database::MoorFormat::kTableName) + " WHERE id = ?;",
        {id});
    if (rows.empty()) continue;
    const auto* generic = std::get_if<std::string>(&rows.front()["generic"]);
    const auto* specific = std::get_if<std::string>(&rows.front()["specific"]);
    // A classification this build cannot name is left as it is.
    if (!generic || !specific || !record::fromWire<core::ClassificationGenericEnum>(*generic) ||
        !record::fromWire<core::ClassificationSpecificEnum>(*specific)) {
      continue;
    }
    // Queued like a committed addition, so the usual timer writes it.
    queue(*generic, *specific, {id});
    ++found;
  }
  // Arms the timer only when something is queued.
  schedule();
  return found;
}

template <class Rows, class Listed>
void FormatMetricAdditions::joinWaiting(const Rows& rows, const std::vector<Pending>& waiting, Listed listed,
                                        const RowVisitor& f) {
  // placed records which pending pairs have met a row; those still unplaced after every row are
  // reported last.
  std::vector<bool> placed(waiting.size(), false);
  std::vector<std::string> more;
  for (const auto& row : rows) {
    more.clear();
    for (size_t i = 0; i < waiting.size(); ++i) {
      const auto& p = waiting[i];
      // Only the pair's first row is added to.
      if (placed[i] || p.generic != rowOf(row).generic || p.specific != rowOf(row).specific) continue;
      placed[i] = true;
      for (const auto& id : p.identifiers) {
        // Ids the row already lists are dropped, so the visitor never sees again an id that is
        // stored.
        if (!listed(row, id)) more.push_back(id);
      }
    }
    f(rowOf(row), more);
  }
  for (size_t i = 0; i < waiting.size(); ++i) {
    if (placed[i]) continue;
    // A pair with no row yet is passed as a row with an empty id and no identifiers, with all its
    // ids waiting.
    f(MoorFormatMetric{.id = "", .generic = waiting[i].generic, .specific = waiting[i].specific},
      waiting[i].identifiers);
  }
}

void FormatMetricAdditions::forEachRow(const RowVisitor& f) {
  // Uses the kept member sets, so no row's list is parsed again for the lookups.
  joinWaiting(
      keptMetrics(db_)->entries, pending_,
      [](const KeptMetrics::Entry& entry, const std::string& id) { return entry.members.contains(id); }, f);
}

void FormatMetricAdditions::forEachRow(const std::vector<MoorFormatMetric>& rows, const std::vector<Pending>& waiting,
                                       const RowVisitor& f) {
  // A row's identifiers are looked through only when some wait for its pair.
  std::optional<std::unordered_set<std::string_view>> members;
  // joinWaiting asks about one row's ids one after another, so the set is built again only when
  // the row changes.
  const MoorFormatMetric* membersOf = nullptr;
  joinWaiting(
      rows, waiting,
      [&](const MoorFormatMetric& row, const std::string& id) {
        if (membersOf != &row) {
          members.emplace(row.identifiers.begin(), row.identifiers.end());
          membersOf = &row;
        }
        return members->contains(id);
      },
      f);
}

}  // namespace kalvex::storage

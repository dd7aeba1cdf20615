#include <utility>

#include "database/database.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "database/content_sweep.h"
#include "database/lookup_indexes.h"
#include "database/migrations/upgrade.h"
#include "database/open_sequence.h"
#include "database/sqlite_error.h"
#include "database/store_closed_error.h"
#include "database/unreadable_store.h"

namespace kalvex::database {

Database::Database(boost::asio::io_context& loop, DatabaseOptions options)
    : loop_(loop),
      options_(std::move(options)),
      writeLock_(loop, options_.writeLock),
      tracker_(std::make_shared<ChangeTracker>(loop)) {}

// The checkpointer stops first; the loop's connection closes last, and with it SQLite copies
// the rest of the log into the store file and removes the log.
Database::~Database() = default;

std::string Database::machineName() const { return options_.machineName(); }

std::filesystem::path Database::dataDirectory() const { return options_.dataDirectory(); }

void Database::open() { ensureOpen(); }

boost::asio::awaitable<void> Database::waitForOpen() {
  open();
  co_return;
}

void Database::ensureOpen() {
  switch (state_) {
    case State::kOpen:
    case State::kOpening:  // a statement of the open itself (the upgrade)
      return;
    case State::kFailed:
      std::rethrow_exception(openError_);
    case State::kEnding:
    case State::kEnded:
      throw StoreClosedError();
    case State::kClosed:
      runOpen();
  }
}

Connection& Database::connection() {
  ensureOpen();
  // Only the open's own callback (onCreated) can get here before SQLite is open.
  if (!connection_) throw std::logic_error("The store is still opening; it cannot be used from onCreated");
  return *connection_;
}

void Database::runOpen() {
  state_ = State::kOpening;
  std::filesystem::path file;
  // A damaged store met here is told by the open's own message (explainedOpenError).
  const OpeningStore opening;
  try {
    file = prepareStoreFile(options_);
    connection_ = std::make_unique<Connection>(file);
    connection_->onRowChange([this, t = tracker_.get(), c = connection_.get()](const RowChange& change) {
      forgetPassTables();
      t->rowChanged(change, c->depth());
    });
    connection_->setTransactionObserver(tracker_.get());
    int stored = connection_->userVersion();
    // Write-ahead logging: an outside reader (a backup, a database browser) never blocks a
    // commit, and a commit syncs one file instead of a journal and the store.
    connection_->select("PRAGMA journal_mode=WAL;");
    // A commit is written to the log before it is acknowledged, so it survives the process
    // being killed; the log reaches the disk at checkpoints, so a power cut may take back the
    // last commits (never half of one). Syncing every commit capped creation at the disk's
    // sync rate.
    connection_->execute("PRAGMA synchronous=NORMAL;");
    // Pages kept between transactions, up to 32 MiB: a creation touches pages all over the
    // identifier indexes, and SQLite's default 2 MiB read most of them again for each one.
    connection_->execute("PRAGMA cache_size=-32768;");
    // A statement inside a creation's transaction keeps its undo pages in memory: on disk each one
    // was a new file in the temporary folder, made and deleted every few creations.
    connection_->execute("PRAGMA temp_store=MEMORY;");
    // Checkpoints, and with them the syncs, run on a thread of their own rather than after the
    // loop's commits.
    startCheckpointer();
    if (stored == 0) {
      Transaction t(*connection_);
      for (const auto& statement : schemaStatements()) connection_->execute(statement);
      connection_->setUserVersion(kSchemaVersion);
      t.commit();
    } else if (stored != kSchemaVersion) {
      Upgrade(*this).run(stored, kSchemaVersion);
    } else {
      connection_->setUserVersion(kSchemaVersion);
    }
    createLookupIndexes(*connection_);
    followColumns();
    // From here on the loop never sits in SQLite's busy wait for long: writes wait in `write`.
    connection_->setBusyTimeout(static_cast<int>(options_.statementWait.count()));
    state_ = State::kOpen;
    startContentSweep(file);
  } catch (...) {
    // SQLite's words for a store it cannot read name neither the file nor a way out.
    openError_ = explainedOpenError(std::current_exception(), file);
    state_ = State::kFailed;
    checkpointer_.reset();
    connection_.reset();
    std::rethrow_exception(openError_);
  }
}

namespace {

// What is left of a time limit that ends at `by`.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point by) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now()));
}

}  // namespace

void Database::endUse() {
  if (state_ != State::kOpen) return;
  // What is attached writes its waiting rows while the store still takes them.
  attached_.clear();
  state_ = State::kEnding;
  // The writes waiting for another program's lock, and the reads of this process: nobody waits
  // for their answers any more.
  writeLock_.end();
  endLentReads();
  if (sideReaders_) sideReaders_->end();
}

boost::asio::awaitable<bool> Database::closeTurning(std::chrono::milliseconds wait) {
  // How often the close looks whether the reads have let go.
  constexpr std::chrono::milliseconds kLook{10};
  const auto by = std::chrono::steady_clock::now() + wait;
  endUse();
  boost::asio::steady_timer look(loop_);
  // The writes that waited for another program's lock give up on the loop too, before the
  // connection they wait on closes.
  while (((sideReaders_ && sideReaders_->reading()) || writeLock_.waiting() > 0) &&
         std::chrono::steady_clock::now() < by) {
    look.expires_after(kLook);
    boost::system::error_code ec;
    co_await look.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  }
  co_return close(leftUntil(by));
}

bool Database::close(std::chrono::milliseconds wait) {
  if (state_ != State::kOpen && state_ != State::kEnding) {
    if (state_ == State::kClosed) state_ = State::kEnded;
    return true;
  }
  const auto by = std::chrono::steady_clock::now() + wait;
  endUse();
  // The sweep's own connection must be gone before the log can be folded in; a stop does not
  // wait for the rest of its files.
  sweeper_.request_stop();
  finishContentSweep();
  const bool ownReads = sideReaders_ && !sideReaders_->close(leftUntil(by));
  checkpointer_.reset();
  bool whole = true;
  try {
    // TRUNCATE waits for readers of the log (up to the busy time-out), copies all of it into the
    // store file, syncs that file and cuts the log to nothing.
    connection_->setBusyTimeout(static_cast<int>(leftUntil(by).count()));
    const auto result = connection_->select("PRAGMA wal_checkpoint(TRUNCATE);");
    const auto* busy = result.empty() ? nullptr : std::get_if<int64_t>(&result.front()["busy"]);
    if (busy && *busy != 0) {
      whole = false;
      // Only when every read of this process has ended is the reader another program.
      spdlog::warn("The store's log stays beside it: {}",
                   ownReads ? "a read of this service's own had not ended at the close"
                            : "another program was reading the store at the close");
    }
  } catch (const std::exception& e) {
    whole = false;
    spdlog::warn("The store's log stays beside it: {}", e.what());
  }
  connection_.reset();
  state_ = State::kEnded;
  return whole;
}

void Database::startContentSweep(const std::filesystem::path& file) {
  // Noted from now on: what this process writes while the sweep runs is not the sweep's.
  auto written = std::make_shared<WrittenPaths>();
  sweeper_ = std::jthread([file, written](std::stop_token stop) {
    try {
      Connection reader(file);
      sweepContentFiles(reader, file.parent_path() / "Formats", written.get(), stop);
    } catch (const std::exception& e) {
      // Leftover files cost disk space only; the store itself is fine.
      spdlog::warn("Could not sweep the content files: {}", e.what());
    }
  });
}

void Database::finishContentSweep() {
  if (sweeper_.joinable()) sweeper_.join();
}

void Database::startCheckpointer() {
  const auto mode = connection_->select("PRAGMA journal_mode;");
  if (mode.empty() || sqlText(mode.front()["journal_mode"]) != "wal") return;
  try {
    checkpointer_ = std::make_unique<Checkpointer>(*connection_, options_.checkpoints);
  } catch (const std::exception& e) {
    // SQLite's own checkpoints after commits stay on: slower commits, nothing lost.
    spdlog::warn("Checkpoints stay on the writer: {}", e.what());
  }
}

void Database::followColumns() {
  forEachTable([&]<class R>(std::type_identity<R>) {
    std::vector<std::string> names;
    // The name comes from the table's own declaration.
    for (const auto& column : connection_->select("PRAGMA table_info(" + std::string(R::kTableName) + ");")) {
      names.push_back(sqlText(column["name"]));
    }
    tracker_->setColumns(std::string(R::kTableName), std::move(names));
  });
}

boost::asio::awaitable<void> Database::beginWrite(std::optional<Transaction>& level) {
  Connection& c = connection();
  if (c.depth() > 0) {
    level.emplace(c);
    co_return;
  }
  co_await writeLock_.take(c, level);
  tracker_->whenTransactionEnds([this](bool) { writeLock_.released(); });
}

std::pair<int64_t, int64_t> Database::rowidBounds(Connection& c, std::string_view table) {
  // The name comes from the table's own declaration.
  const auto bounds = c.select("SELECT min(rowid) AS low, max(rowid) AS high FROM " + std::string(table) + ";");
  const auto* low = std::get_if<int64_t>(&bounds.at(0)["low"]);
  const auto* high = std::get_if<int64_t>(&bounds.at(0)["high"]);
  if (!low || !high) return {1, 0};
  return {*low, *high};
}

std::unique_ptr<SideReaders::View> Database::sideView(size_t wanted) {
  Connection& writer = connection();
  if (!sideReaders_) sideReaders_ = std::make_unique<SideReaders>(writer.file());
  return sideReaders_->open(writer, wanted);
}

bool Database::storedNow(std::string_view table, const std::string& id) {
  const std::string sql = "SELECT 1 FROM " + std::string(table) + " WHERE id = ? LIMIT 1;";
  // Reads lent to this thread are of an earlier state (a view, or the loop's pass, which waits):
  // the store as committed is asked on a side connection.
  if (!lentHere()) return !connection().select(sql, {id}).empty();
  if (!sideReaders_) return true;  // none to ask: counted as stored
  return sideReaders_->readCommitted([&](Connection& reader) { return !reader.select(sql, {id}).empty(); });
}

Subscription Database::onCommittedRows(std::function<void(const CommittedRows&)> listener) {
  return tracker_->committedRows().subscribe(std::move(listener));
}

bool Database::hasSealedValues() {
  bool found = false;
  forEachTable([&]<class R>(std::type_identity<R>) {
    std::apply(
        [&](const auto&... c) {
          (
              [&] {
                if (found || !c.secret) return;
                const std::string sql = "SELECT 1 FROM " + std::string(R::kTableName) + " WHERE substr(" +
                                        std::string(c.sqlName) + ", 1, ?) = ? LIMIT 1;";
                found = !connection()
                             .select(sql, {static_cast<int64_t>(SecretBox::kSealedPrefix.size()),
                                           std::string(SecretBox::kSealedPrefix)})
                             .empty();
              }(),
              ...);
        },
        R::columns());
  });
  return found;
}

Subscription Database::onTableChange(std::string table, std::function<void()> onChange) {
  auto watch = tracker_->add(std::move(table), std::move(onChange));
  return Subscription([weakTracker = std::weak_ptr<ChangeTracker>(tracker_), watch] {
    watch->active = false;
    if (auto t = weakTracker.lock()) t->remove(watch);
  });
}

Watched<MoorUser> Database::watchUser(const std::string& id) {
  return Watched<MoorUser>(tracker_, std::string(MoorUser::kTableName), [this, id] {
    auto rows = where<MoorUser>({{"id", id}});
    if (rows.size() != 1) throw BadStateError("Expected exactly one element, but got " + std::to_string(rows.size()));
    return rows.front();
  });
}

}  // namespace kalvex::database

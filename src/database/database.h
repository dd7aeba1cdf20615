// The one store of the service: the SQLite file under the data directory, opened once on first
// use (moving older locations, creating the file, creating or upgrading the tables to version
// 31), its generic row operations, its named accessors and its watched queries.
//
// Everything runs on the service loop; SQLite is called synchronously. Every operation opens
// the store first; after a failed open each fails at once with the open's error. Requests write
// through `write`, which waits for another program's lock without stopping the loop; any other
// statement waits a few milliseconds for such a lock at most and then fails.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/model/platform_enum.h"
#include "database/bad_state_error.h"
#include "database/change_tracker.h"
#include "database/checkpointer.h"
#include "database/classifier.h"
#include "database/connection.h"
#include "database/row.h"
#include "database/row_key.h"
#include "database/schema.h"
#include "database/secret_box.h"
#include "database/table_read_cache.h"
#include "database/transaction.h"
#include "database/verification.h"
#include "database/watched.h"
#include "database/write_lock.h"

namespace boost::asio {
class io_context;
}

namespace kalvex::database {

struct DatabaseOptions {
  // Read when first needed (the open, the upgrade); a failure fails the open.
  std::function<std::string()> machineName;
  std::function<std::filesystem::path()> dataDirectory;
  std::shared_ptr<LanguageClassifier> classifier;
  core::PlatformEnum platform = core::PlatformEnum::UNKNOWN;
  // Called once when the store file did not exist, before SQLite opens it.
  std::function<void()> onCreated;
  // Seals secret columns at rest; without it they are written in clear.
  std::shared_ptr<const SecretBox> secrets;
  // The place older Linux installations kept their data.
  std::filesystem::path linuxLegacyDirectory = "/tmp/Kalvex";
  // When the log is copied back into the store file (checkpointer.h).
  Checkpointer::Limits checkpoints;
  // How `write` waits for another program's lock (write_lock.h).
  WriteLock::Limits writeLock;
  // How long any other statement waits for such a lock once the store is open; the loop stops
  // meanwhile.
  std::chrono::milliseconds statementWait{10};
};

// One equality test of a select: a column of the row's table and the bound value.
struct Eq {
  std::string_view column;
  SqlValue value;
};

class Database {
 public:
  Database(boost::asio::io_context& loop, DatabaseOptions options);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs the open once; later calls return at once, or rethrow the failed open's error.
  void open();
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
  template <class F>
  boost::asio::awaitable<std::decay_t<std::invoke_result_t<F&>>> write(F f) {
    std::optional<Transaction> level;
    co_await beginWrite(level);
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      f();
      level->commit();
    } else {
      std::decay_t<std::invoke_result_t<F&>> result = f();
      level->commit();
      co_return result;
    }
  }

  // A pass of whole-table reads (table_read_cache.h) while the handle lives. Passes nest: the
  // outermost one's tables serve the inner ones.
  class ReadPass {
   public:
    explicit ReadPass(Database& db) : db_(db), outermost_(!db.readCache_) {
      if (outermost_) db_.readCache_ = std::make_unique<TableReadCache>();
    }
    ~ReadPass() {
      if (outermost_) db_.readCache_.reset();
    }
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

   private:
    Database& db_;
    bool outermost_;
  };

  // While the handle lives, the key of every select (row_key.h) is added to `keys`: what was
  // read changes only with a commit that carries one of them (see onCommittedRows). Traces
  // nest; an inner one's keys are the outer one's too.
  class ReadTrace {
   public:
    ReadTrace(Database& db, std::vector<uint64_t>& keys) : db_(db), keys_(keys), outer_(db.readKeys()) {
      db_.readKeys() = &keys_;
    }
    ~ReadTrace() {
      db_.readKeys() = outer_;
      if (outer_) outer_->insert(outer_->end(), keys_.begin(), keys_.end());
    }
    ReadTrace(const ReadTrace&) = delete;
    ReadTrace& operator=(const ReadTrace&) = delete;

   private:
    Database& db_;
    std::vector<uint64_t>& keys_;
    std::vector<uint64_t>* outer_;
  };
  // Reads every row of R's table into the current read pass now, so that other threads can be
  // lent it (LentReads). Only inside a ReadPass.
  template <RowType R>
  void readWhole() {
    if (!readCache_) throw std::logic_error("A whole table is read only inside a read pass");
    passTable<R>();
  }

 private:
  // Reads lent to this thread (LentReads).
  struct Lent {
    const Database* db;
    TableReadCache* tables;
    std::vector<uint64_t>* keys;
  };
  static inline thread_local Lent* lent_ = nullptr;

 public:
  // On another thread, while the loop thread waits for it: the selects of this thread through
  // `db` are answered from the tables the loop's current read pass holds (see readWhole), and
  // their keys go to this thread's ReadTrace. A select those tables cannot answer throws
  // NotLentError: SQLite is never reached from here. Until every such handle is gone the loop
  // thread reads only through a LentReads of its own, writes nothing and keeps its pass open.
  class LentReads {
   public:
    explicit LentReads(Database& db) : lent_{&db, db.readCache_.get(), nullptr}, outer_(Database::lent_) {
      if (!lent_.tables) throw std::logic_error("Reads are lent only from inside a read pass");
      Database::lent_ = &lent_;
    }
    ~LentReads() { Database::lent_ = outer_; }
    LentReads(const LentReads&) = delete;
    LentReads& operator=(const LentReads&) = delete;

   private:
    Lent lent_;
    Lent* outer_;
  };
  struct NotLentError : std::logic_error {
    using std::logic_error::logic_error;
  };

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
    const auto rows = connection().select("SELECT COUNT(*) AS n FROM " + std::string(R::kTableName) + ";");
    return std::get<int64_t>(rows.at(0)["n"]);
  }

  template <RowType R>
  Watched<std::vector<R>> watchAll() {
    return Watched<std::vector<R>>(tracker_, std::string(R::kTableName), [this] { return all<R>(); });
  }

  // ---- accessors -----------------------------------------------------------------------------

  MoorAnalysis getAnalysis(const std::string& id) { return byId<MoorAnalysis>(id); }
  MoorApplication getApplication(const std::string& id) { return byId<MoorApplication>(id); }
  MoorAsset getAsset(const std::string& id) { return byId<MoorAsset>(id); }
  MoorCodeAnalysis getCodeAnalysis(const std::string& id) { return byId<MoorCodeAnalysis>(id); }
  MoorFile getFile(const std::string& id) { return byId<MoorFile>(id); }
  MoorFormat getFormat(const std::string& id) { return byId<MoorFormat>(id); }
  MoorFormatMetric getFormatMetric(const std::string& id) { return byId<MoorFormatMetric>(id); }
  MoorFragment getFragment(const std::string& id) { return byId<MoorFragment>(id); }
  MoorImageAnalysis getImageAnalysis(const std::string& id) { return byId<MoorImageAnalysis>(id); }
  MoorOcrAnalysis getOcrAnalysis(const std::string& id) { return byId<MoorOcrAnalysis>(id); }
  MoorSession getSession(const std::string& id) { return byId<MoorSession>(id); }
  MoorShare getShare(const std::string& id) { return byId<MoorShare>(id); }
  MoorTag getTag(const std::string& id) { return byId<MoorTag>(id); }
  MoorDidozErudeMetadata getDidozErudeMetadata(const std::string& id) { return byId<MoorDidozErudeMetadata>(id); }
  MoorUser getUser(const std::string& id) { return byId<MoorUser>(id); }
  MoorWebsite getWebsite(const std::string& id) { return byId<MoorWebsite>(id); }

  MoorCurrentUser getCurrentUser() { return single<MoorCurrentUser>({{"id", int64_t{0}}}); }
  MoorOAuthToken getOAuthToken() { return single<MoorOAuthToken>({{"id", int64_t{0}}}); }
  MoorPKCEChallenge getPKCEChallenge() { return single<MoorPKCEChallenge>({{"id", int64_t{0}}}); }
  MoorPKCECode getPKCECode() { return single<MoorPKCECode>({{"id", int64_t{0}}}); }
  MoorPKCETokenizer getTokenizedPKCE() { return single<MoorPKCETokenizer>({{"id", int64_t{0}}}); }

  std::vector<MoorFormat> getAssetFormats(const std::string& asset) { return where<MoorFormat>({{"asset", asset}}); }
  std::vector<MoorTag> getAssetTags(const std::string& asset) { return where<MoorTag>({{"asset", asset}}); }
  std::vector<MoorWebsite> getAssetWebsites(const std::string& asset) { return where<MoorWebsite>({{"asset", asset}}); }
  std::vector<MoorTag> getFormatTags(const std::string& format) { return where<MoorTag>({{"format", format}}); }
  std::vector<MoorWebsite> getFormatWebsites(const std::string& format) {
    return where<MoorWebsite>({{"format", format}});
  }

  MoorApplication applicationExists(const MoorApplication& a) {
    return single<MoorApplication>({{"name", a.name}, {"platform", a.platform}});
  }

  std::vector<MoorApplication> allApplications() { return all<MoorApplication>(); }
  std::vector<MoorAsset> allAssets() { return all<MoorAsset>(); }
  std::vector<MoorCurrentUser> allCurrentUsers() { return all<MoorCurrentUser>(); }
  std::vector<MoorFormatMetric> allFormatMetrics() { return all<MoorFormatMetric>(); }
  std::vector<MoorOAuthToken> allOAuthTokens() { return all<MoorOAuthToken>(); }
  std::vector<MoorPKCEChallenge> allPKCEChallenges() { return all<MoorPKCEChallenge>(); }
  std::vector<MoorPKCECode> allPKCECodes() { return all<MoorPKCECode>(); }
  std::vector<MoorShare> allShares() { return all<MoorShare>(); }
  std::vector<MoorTag> allTags() { return all<MoorTag>(); }
  std::vector<MoorPKCETokenizer> allTokenizedPKCE() { return all<MoorPKCETokenizer>(); }
  std::vector<MoorUser> allUsers() { return all<MoorUser>(); }
  std::vector<MoorWebsite> allWebsites() { return all<MoorWebsite>(); }

  Watched<std::vector<MoorAsset>> watchAssets() { return watchAll<MoorAsset>(); }
  Watched<std::vector<MoorCurrentUser>> watchCurrentUsers() { return watchAll<MoorCurrentUser>(); }
  // Re-runs on a change of any user row; a result without exactly one row is an error event
  // "Bad state: Expected exactly one element, but got <n>".
  Watched<MoorUser> watchUser(const std::string& id);

  // Whether any secret column holds a sealed value (a new sealing key would orphan it).
  bool hasSealedValues();

  int64_t createAnalysis(const MoorAnalysis& r) { return insert(r); }
  int64_t createAsset(const MoorAsset& r) { return insert(r); }
  int64_t createCodeAnalysis(const MoorCodeAnalysis& r) { return insert(r); }
  int64_t createCurrentUser(const MoorCurrentUser& r) { return insert(r); }
  int64_t createFile(const MoorFile& r) { return insert(r); }
  int64_t createFormat(const MoorFormat& r) { return insert(r); }
  int64_t createFormatMetric(const MoorFormatMetric& r) { return insert(r); }
  int64_t createFragment(const MoorFragment& r) { return insert(r); }
  int64_t createImageAnalysis(const MoorImageAnalysis& r) { return insert(r); }
  int64_t createOAuthToken(const MoorOAuthToken& r) { return insert(r); }
  int64_t createOcrAnalysis(const MoorOcrAnalysis& r) { return insert(r); }
  int64_t createPKCEChallenge(const MoorPKCEChallenge& r) { return insert(r); }
  int64_t createPKCECode(const MoorPKCECode& r) { return insert(r); }
  int64_t createSession(const MoorSession& r) { return insert(r); }
  int64_t createShare(const MoorShare& r) { return insert(r); }
  int64_t createTag(const MoorTag& r) { return insert(r); }
  int64_t createTokenizedPKCE(const MoorPKCETokenizer& r) { return insert(r); }
  int64_t createDidozErudeMetadata(const MoorDidozErudeMetadata& r) { return insert(r); }
  int64_t createUser(const MoorUser& r) { return insert(r); }
  int64_t createWebsite(const MoorWebsite& r) { return insert(r); }
  int64_t registerApplication(const MoorApplication& r) { return insert(r); }

  bool updateAnalysis(const MoorAnalysis& r) { return replace(r); }
  bool updateApplication(const MoorApplication& r) { return replace(r); }
  bool updateAsset(const MoorAsset& r) { return replace(r); }
  bool updateFormat(const MoorFormat& r) { return replace(r); }
  bool updateFormatMetric(const MoorFormatMetric& r) { return replace(r); }
  bool updateImageAnalysis(const MoorImageAnalysis& r) { return replace(r); }
  bool updateSession(const MoorSession& r) { return replace(r); }
  bool updateShare(const MoorShare& r) { return replace(r); }
  bool updateTag(const MoorTag& r) { return replace(r); }
  bool updateUser(const MoorUser& r) { return replace(r); }
  bool updateWebsite(const MoorWebsite& r) { return replace(r); }

  int64_t deleteAnalysis(const MoorAnalysis& r) { return remove(r); }
  int64_t deleteApplication(const MoorApplication& r) { return remove(r); }
  int64_t deleteAsset(const MoorAsset& r) { return remove(r); }
  int64_t deleteCodeAnalysis(const MoorCodeAnalysis& r) { return remove(r); }
  int64_t deleteCurrentUser(const MoorCurrentUser& r) { return remove(r); }
  int64_t deleteFile(const MoorFile& r) { return remove(r); }
  int64_t deleteFormat(const MoorFormat& r) { return remove(r); }
  int64_t deleteFormatMetric(const MoorFormatMetric& r) { return remove(r); }
  int64_t deleteFragment(const MoorFragment& r) { return remove(r); }
  int64_t deleteImageAnalysis(const MoorImageAnalysis& r) { return remove(r); }
  int64_t deleteOAuthToken(const MoorOAuthToken& r) { return remove(r); }
  int64_t deleteOcrAnalysis(const MoorOcrAnalysis& r) { return remove(r); }
  int64_t deletePKCEChallenge(const MoorPKCEChallenge& r) { return remove(r); }
  int64_t deletePKCECode(const MoorPKCECode& r) { return remove(r); }
  int64_t deleteShare(const MoorShare& r) { return remove(r); }
  int64_t deleteTag(const MoorTag& r) { return remove(r); }
  int64_t deleteTokenizedPKCE(const MoorPKCETokenizer& r) { return remove(r); }
  int64_t deleteUser(const MoorUser& r) { return remove(r); }
  int64_t deleteWebsite(const MoorWebsite& r) { return remove(r); }

 private:
  enum class State { kClosed, kOpening, kOpen, kFailed };

  void runOpen();
  void ensureOpen();
  // Opens the transaction level of `write`, waiting for the lock when it opens the outermost one.
  boost::asio::awaitable<void> beginWrite(std::optional<Transaction>& level);
  // Gives the tracker every table's column names, so that changed rows are told by their keys.
  void startCheckpointer();
  void followColumns();

  template <RowType R>
  R byId(const std::string& id) {
    return single<R>({{"id", id}});
  }

  template <RowType R>
  std::vector<R> select(const std::vector<Eq>& tests) {
    if (auto* keys = readKeys()) keys->push_back(readKey<R>(tests));
    if (lentHere()) {
      auto* table = lent_->tables->find<R>();
      auto position = passColumn<R>(tests);
      if (!table || !position) throw NotLentError("A read of " + std::string(R::kTableName) + " was not lent");
      return fromPass(*table, *position, tests);
    }
    if (readCache_) {
      if (auto position = passColumn<R>(tests)) return fromPass(passTable<R>(), *position, tests);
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
    Statement s = connection().prepare(sql + ";");
    s.bindAll(values);
    std::vector<R> rows;
    std::vector<int> indexes = resultIndexes<R>(s);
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

  // R's table in the current read pass, read in full on first use.
  template <RowType R>
  TableReadCache::Rows<R>& passTable() {
    if (auto* table = readCache_->find<R>()) return *table;
    auto rows = std::make_unique<TableReadCache::Rows<R>>();
    Statement s = connection().prepare("SELECT * FROM " + std::string(R::kTableName) + ";");
    std::vector<int> indexes = resultIndexes<R>(s);
    while (s.step()) rows->rows.push_back(readRow<R>(s, indexes, options_.secrets.get()));
    return readCache_->add(std::move(rows));
  }

  bool lentHere() const { return lent_ && lent_->db == this; }
  // Where this thread's ReadTrace collects keys.
  std::vector<uint64_t>*& readKeys() { return lentHere() ? lent_->keys : readKeys_; }

  boost::asio::io_context& loop_;
  DatabaseOptions options_;
  State state_ = State::kClosed;
  std::exception_ptr openError_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Checkpointer> checkpointer_;
  WriteLock writeLock_;
  std::shared_ptr<ChangeTracker> tracker_;
  std::unique_ptr<TableReadCache> readCache_;
  std::vector<uint64_t>* readKeys_ = nullptr;
  struct Kept {
    uint64_t version = 0;
    std::type_index type = std::type_index(typeid(void));
    std::shared_ptr<void> value;
  };
  std::map<std::string, Kept, std::less<>> kept_;
  // Last, so that what is attached goes while the connection is still open.
  std::map<std::type_index, std::shared_ptr<void>> attached_;
};

}  // namespace kalvex::database

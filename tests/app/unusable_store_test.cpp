// A store the real executable cannot use stops the start with one reason that names the file and
// what to do, and nothing else: the connectors do not report the same failure again as their
// identity files', and no file of the store is changed, moved or deleted.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "service/read_file.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file below `folder` with its bytes (a folder as "<folder>").
std::map<fs::path, std::string> filesBelow(const fs::path& folder) {
  std::map<fs::path, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) {
      out[entry.path()] = "<folder>";
      continue;
    }
    out[entry.path()] = testing::readFile(entry.path());
  }
  return out;
}

// A store SQLite can read, at `version`, its log kept in the write-ahead mode.
void writeStore(const fs::path& file, int version) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql = "PRAGMA journal_mode=WAL; CREATE TABLE kept(x); INSERT INTO kept VALUES ('a snippet');"
                          " PRAGMA user_version=" + std::to_string(version) + ";";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A store at this version whose first page, the one that lists its tables, is damaged: SQLite
// opens the file and reads its version, then finds the pages malformed.
void writeDamagedStore(const fs::path& file) {
  writeStore(file, 31);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  // The page's header follows the file's 100-byte header: a page type no b-tree page has.
  bytes.seekp(100);
  bytes.put('\x07');
}

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string randomBytes(size_t n) {
  std::mt19937 random(26);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

TEST(UnusableStore, StopsTheStartWithOneReasonNamingTheFileAndChangesNothing) {
  const struct {
    const char* name;
    std::function<void(const fs::path& store)> make;
    std::function<std::vector<std::string>(const fs::path& store)> said;
  } cases[] = {
      {"random bytes",
       [](const fs::path& store) { writeBytes(store, randomBytes(8192)); },
       [](const fs::path& store) {
         return std::vector<std::string>{"The file " + store.string() + " is not a store Kalvex OS can read",
                                         "Move it aside (mv '" + store.string() + "' ", "put back a backup"};
       }},
      {"a line of text",
       [](const fs::path& store) { writeBytes(store, "these are my notes, not a store\n"); },
       [](const fs::path& store) {
         return std::vector<std::string>{"The file " + store.string() + " is not a store Kalvex OS can read"};
       }},
      {"a folder where the store's log belongs",
       [](const fs::path& store) {
         writeStore(store, 31);
         fs::create_directory(store.string() + "-wal");
       },
       [](const fs::path& store) {
         const std::string log = store.string() + "-wal";
         return std::vector<std::string>{"The file " + log + " beside the store cannot be opened: it is a folder",
                                         "mv '" + log + "' "};
       }},
      {"a store whose pages are damaged",
       [](const fs::path& store) { writeDamagedStore(store); },
       [](const fs::path& store) {
         return std::vector<std::string>{"The file " + store.string() + " is not a store Kalvex OS can read",
                                         "(SQLite: database disk image is malformed)",
                                         "Move it aside (mv '" + store.string() + "' ", "put back a backup"};
       }},
      {"a store of a newer version",
       [](const fs::path& store) { writeStore(store, 99); },
       [](const fs::path& store) {
         return std::vector<std::string>{
             "Your going backwards in db versions. This is not supported yet. Contact support for further "
             "instructions. The store " + store.string() + " was written by a newer version of Kalvex OS",
             "Run that newer version of Kalvex OS, or put back a backup of the store made by this version"};
       }},
      {"a read-only store folder",
       [](const fs::path& store) {
         writeStore(store, 31);
         chmod(store.parent_path().c_str(), 0500);
       },
       [](const fs::path& store) {
         return std::vector<std::string>{"The folder " + store.parent_path().string() + " is read-only"};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    const fs::path store = testing::storeFile(home.path());
    fs::create_directories(store.parent_path());
    c.make(store);
    const auto before = filesBelow(store.parent_path());

    testing::ServiceProcess service(home.path(), testing::kEnv);
    const auto code = service.waitExit(60s);
    ASSERT_TRUE(code) << "the start went on\n" << service.output();
    EXPECT_EQ(*code, 1);
    const std::string output = service.output();
    for (const auto& part : c.said(store)) EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
    const std::string reason = c.said(store).front();
    EXPECT_NE(output.find("Kalvex OS could not start: " + reason), std::string::npos) << output;
    // Once on the console, in the closing line (the log file has it too); never again as another
    // part's failure, and no stop of a store that never opened is described.
    EXPECT_EQ(testing::countOf(output, reason), 1u) << output;
    EXPECT_NE(testing::logText(home.path()).find("Error!  ERROR: " + reason), std::string::npos);
    // Nor is it said again as a store found damaged by a request.
    for (const char* unsaid : {"identity file", "boot continuation", "SqliteException", "Stopping", "store is closed",
                               "is damaged (SQLite"}) {
      EXPECT_EQ(output.find(unsaid), std::string::npos) << unsaid << "\n" << output;
    }

    chmod(store.parent_path().c_str(), 0700);
    auto after = filesBelow(store.parent_path());
    after.erase(store.parent_path() / "Formats");  // made on every open
    EXPECT_EQ(after, before);
  }
}

// A few assets stored by a running service, then the service stopped cleanly, which folds the
// log into the store file: a page overwritten there is what every later read of it meets.
void storeAndStop(const fs::path& home, const std::function<void(const std::string& port)>& store) {
  testing::ServiceProcess service(home, testing::kEnv);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  testing::registerApplication(*port);
  store(*port);
  service.signal(SIGTERM);
  ASSERT_EQ(service.waitExit(60s), 0) << service.output();
}

// The root page of `table` overwritten with garbage: the start reads only the store's first pages
// and goes on, so the damage shows when a request reads or writes that table.
void damageTable(const fs::path& store, const std::string& table) {
  int64_t pageSize = 0, rootPage = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::string root = "SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "';";
    for (auto [sql, out] : {std::pair{"PRAGMA page_size;", &pageSize}, {root.c_str(), &rootPage}}) {
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
      ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << sql;
      *out = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
  }
  ASSERT_GT(rootPage, 1);
  ASSERT_FALSE(fs::exists(store.string() + "-wal") && fs::file_size(store.string() + "-wal") > 0);
  std::fstream bytes(store, std::ios::in | std::ios::out | std::ios::binary);
  bytes.seekp((rootPage - 1) * pageSize);
  bytes << randomBytes(static_cast<size_t>(pageSize));
}

// What a request that meets a damaged page of `store` is answered.
std::string damagedStoreAnswer(const fs::path& store) {
  return Json{{"error", "The store " + store.string() +
                            " is damaged (SQLite: database disk image is malformed): what the request needs "
                            "cannot be read from it. Stop Kalvex OS. Move it aside (mv '" +
                            store.string() + "' '" + store.string() +
                            ".unreadable') or put back a backup of the store, then start Kalvex OS again."}}
      .dump();
}

// The assets table's root page damaged: each request that reads or writes that table is answered
// that the store is damaged, naming the file; the log says so with the way out once, however
// many requests meet it.
TEST(UnusableStore, ADamagedDataPageIsAnsweredAsADamagedStoreAndLoggedOnce) {
  testing::TempDir home;
  const fs::path store = testing::storeFile(home.path());
  storeAndStop(home.path(), [](const std::string& port) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(testing::create(port, i));
  });
  damageTable(store, "moor_assets");

  testing::ServiceProcess service(home.path(), testing::kEnv);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  const std::string said = damagedStoreAnswer(store);
  const unsigned portNumber = static_cast<unsigned>(std::stoul(*port));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto listed = server::testing::httpCall(portNumber, "GET", "/assets", {}, "");
    EXPECT_EQ(listed.status, 500);
    EXPECT_EQ(listed.body, said);
    const auto created = server::testing::httpCall(
        portNumber, "POST", "/assets/create", {"Content-Type: application/json"},
        Json{{"type", "SEEDED_ASSET"},
             {"asset",
              {{"application", testing::kApplication}, {"format", {{"fragment", {{"string", {{"raw", "x = 1"}}}}}}}}}}
            .dump());
    EXPECT_EQ(created.status, 500);
    EXPECT_EQ(created.body, said);
  }
  service.signal(SIGTERM);
  service.waitExit(60s);
  const std::string log = testing::logText(home.path());
  EXPECT_EQ(testing::countOf(log, parseJson(said)["error"].get<std::string>()), 1u) << log;
}

// The websites table's root page damaged, which every asset's record reads, and the users' tables:
// each route that reads assets, their labels, their shares or the users, a list or a single
// record, names the damaged store and the way out, and so do the writes that read the asset or
// the signed-in user first. None answers that a stored record was not found or is already deleted, which a plug-in
// may take as a deletion and drop the record for good, that no user is signed in, or a failure of
// its own that names nothing.
TEST(UnusableStore, EveryRouteThatReadsAssetsLabelsSharesOrUsersNamesADamagedStore) {
  testing::TempDir home;
  const fs::path store = testing::storeFile(home.path());
  std::string asset, tag, website, assetRecord;
  storeAndStop(home.path(), [&](const std::string& port) {
    for (int i = 0; i < 3; ++i) {
      const auto id = testing::create(port, i);
      ASSERT_TRUE(id);
      asset = *id;
    }
    const auto tagged = testing::post(port, "/tags/create", Json{{"text", "minutes"}, {"asset", asset}}.dump());
    const auto linked = testing::post(
        port, "/websites/create", Json{{"asset", asset}, {"url", "https://docs.test/minutes"}, {"name", "docs"}}.dump());
    ASSERT_TRUE(tagged && linked);
    tag = parseJson(*tagged).at("id").get<std::string>();
    website = parseJson(*linked).at("id").get<std::string>();
    // What a plug-in sends to share it.
    const auto read = server::testing::httpCall(static_cast<unsigned>(std::stoul(port)), "GET", "/asset/" + asset, {}, "");
    ASSERT_EQ(read.status, 200) << read.body;
    assetRecord = read.body;
  });
  // Shared as a signed-in user's share is, with no sign-in service at hand.
  const std::string share = "share-1";
  std::string format;
  {
    testing::Outside outside(store);
    outside.exec("INSERT INTO moor_shares (id, asset, user, link) VALUES ('" + share + "', '" + asset +
                 "', 'user-1', 'https://share.test/1'); UPDATE moor_assets SET share = '" + share + "' WHERE id = '" +
                 asset + "';");
    format = outside.column("SELECT original FROM moor_assets WHERE id = '" + asset + "';").at(0);
  }
  for (const char* table : {"moor_websites", "moor_users", "moor_current_users"}) damageTable(store, table);

  testing::ServiceProcess service(home.path(), testing::kEnv);
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << service.output();
  const std::string said = damagedStoreAnswer(store);
  const struct {
    std::string method, target, body;
  } routes[] = {
      {"GET", "/assets"},
      {"GET", "/asset/" + asset},
      {"GET", "/assets/" + asset},
      {"GET", "/assets/search?query=meeting"},
      {"GET", "/assets/related"},
      {"GET", "/format/" + format},
      {"GET", "/tags"},
      {"GET", "/tag/" + tag},
      {"GET", "/websites"},
      {"GET", "/website/" + website},
      {"GET", "/shares"},
      {"GET", "/shares/" + share},
      {"GET", "/share/" + share},
      {"GET", "/user"},
      {"GET", "/users"},
      {"POST", "/shares/create", assetRecord},
      {"POST", "/tags/create", Json{{"text", "more"}, {"asset", asset}}.dump()},
      {"POST", "/assets/" + asset + "/delete"},
  };
  for (const auto& route : routes) {
    const auto answer = server::testing::httpCall(static_cast<unsigned>(std::stoul(*port)), route.method,
                                                  route.target, {"Content-Type: application/json"}, route.body);
    EXPECT_EQ(answer.status, 500) << route.method << " " << route.target << ": " << answer.body;
    EXPECT_EQ(answer.body, said) << route.method << " " << route.target;
  }
  // Nothing was deleted or added meanwhile.
  service.signal(SIGTERM);
  ASSERT_TRUE(service.waitExit(60s)) << service.output();
  testing::Outside outside(store);
  EXPECT_EQ(outside.column("SELECT count(*) FROM moor_assets WHERE id = '" + asset + "';"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(outside.column("SELECT count(*) FROM moor_tags;"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace kalvex::service

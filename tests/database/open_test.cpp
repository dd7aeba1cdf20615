/*
 * Tests how a Database opens its store: nothing touches disk until first use, then folders are
 * made private, tables are built or kept, and a store from a newer schema is refused. They also
 * cover legacy folders that are moved in per platform and stray store files that are set aside
 * beside the live one. Each test builds a TestStore and opens through make() or open(), reading
 * its dir, created count, options and event loop. The two helpers plant files and list the store's
 * tables straight from sqlite_master.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <unistd.h>

#include <fstream>

#include "database/open_sequence.h"
#include "test_store.h"
#include "service/read_file.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using testing::TestStore;

// Parent folders are made first so a test can plant a file deep inside a legacy tree that does not
// exist yet; the temporary ofstream closes at the end of the statement, so the text is on disk
// before the next line runs.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

using service::testing::readFile;

// Lists table names ordered by rowid in sqlite_master, so front() and back() in the first test are
// the first and last tables the schema adds.
std::vector<std::string> tableNames(Database& db) {
  std::vector<std::string> out;
  for (const auto& r : db.connection().select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
    out.push_back(*r.text("name"));
  }
  return out;
}

TEST(Open, ANewStoreGetsItsFoldersTablesAndVersion) {
  TestStore s;
  Database& db = s.make();
  EXPECT_FALSE(fs::exists(s.storeFile()));  // nothing happens before the first use
  db.open();
  EXPECT_TRUE(fs::is_directory(s.dir / "Kalvex" / "Formats"));
  EXPECT_EQ(s.created, 1);
  auto names = tableNames(db);
  // These pin the schema: 22 tables, from moor_assets to moor_tags, at user version 31. A schema
  // change must update them together.
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names.front(), "moor_assets");
  EXPECT_EQ(names.back(), "moor_tags");
  EXPECT_EQ(db.connection().userVersion(), 31);

  // A new Database over the same folder finds the store already built, so created stays at 1 while
  // the version still reads 31.
  s.make().open();  // second run: nothing created
  EXPECT_EQ(s.created, 1);
  EXPECT_EQ(s.db->connection().userVersion(), 31);
}

TEST(Open, AnEmptyFileLeftByAnInterruptedRunGetsItsTables) {
  TestStore s;
  // An empty file already sits where the store goes; the tables are still built, but created stays
  // 0 because a file was found.
  writeFile(s.storeFile(), "");
  Database& db = s.open();
  EXPECT_EQ(s.created, 0);
  EXPECT_EQ(tableNames(db).size(), 22u);
}

TEST(Open, TheFormatsFolderIsMadeOnEveryOpen) {
  TestStore s;
  s.open();
  // Dropping the first Database lets the second open start from scratch and remake the deleted
  // Formats folder.
  s.db.reset();
  fs::remove_all(s.dir / "Kalvex" / "Formats");
  s.open();
  EXPECT_TRUE(fs::is_directory(s.dir / "Kalvex" / "Formats"));
}

TEST(Open, FoldersAnOlderInstallLeftOpenAreMadePrivate) {
  TestStore s;
  fs::create_directories(s.dir / "Kalvex" / "Formats");
  // With 0755, group and others can read and enter both folders. After open, masking with
  // perms::all must leave exactly owner_all (0700).
  for (const fs::path& folder : {s.dir / "Kalvex", s.dir / "Kalvex" / "Formats"}) fs::permissions(folder, fs::perms(0755));
  s.open();
  for (const fs::path& folder : {s.dir / "Kalvex", s.dir / "Kalvex" / "Formats"}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
}

TEST(Open, ANewerStoreIsRefusedAndLeftAlone) {
  TestStore s;
  fs::create_directories(s.storeFile().parent_path());
  {
    Connection c(s.storeFile());
    c.execute("CREATE TABLE keep (x INTEGER);");
    // Version 32 is one past the 31 this build reads, so open must refuse the store.
    c.setUserVersion(32);
  }
  Database& db = s.make();
  EXPECT_THROW(db.open(), std::runtime_error);
  // The same error again, also through waitForOpen and the accessors.
  std::string first, second;
  // The refusal is kept. A later accessor such as allAssets throws it again without reopening, and
  // its text is captured to compare with the waitForOpen path.
  try {
    db.allAssets();
  } catch (const std::exception& e) {
    first = e.what();
  }
  // The waiter runs as a detached coroutine on the test's loop; drain() runs that loop so second
  // is filled before the comparisons below.
  boost::asio::co_spawn(
      s.loop,
      [&]() -> boost::asio::awaitable<void> {
        try {
          co_await db.waitForOpen();
        } catch (const std::exception& e) {
          second = e.what();
        }
      },
      boost::asio::detached);
  s.drain();
  // The upgrade's own sentence first, then the file and the ways out.
  EXPECT_EQ(first, "Your going backwards in db versions. This is not supported yet. Contact support for further "
                   "instructions. The store " + s.storeFile().string() +
                       " was written by a newer version of Kalvex OS (store version 32; this version reads up to 31). "
                       "Nothing was changed. Run that newer version of Kalvex OS, or put back a backup of the store "
                       "made by this version, then start Kalvex OS again.");
  EXPECT_EQ(second, first);
  // A raw connection shows the refused file untouched: still version 32 and still only the one
  // keep table.
  Connection c(s.storeFile());
  EXPECT_EQ(c.userVersion(), 32);
  EXPECT_EQ(c.select("SELECT name FROM sqlite_master").size(), 1u);
}

TEST(Open, AFailingDataDirectoryFailsTheOpen) {
  TestStore s;
  auto o = s.options();
  // The folder lookup itself throws. open() fails, and so does a later getAsset.
  o.dataDirectory = []() -> fs::path { throw std::runtime_error("no data directory"); };
  Database& db = s.make(o);
  EXPECT_THROW(db.open(), std::runtime_error);
  EXPECT_THROW(db.getAsset("x"), std::runtime_error);
}

TEST(Open, LegacyDirectoriesOfMacosAndWindows) {
  using core::PlatformEnum;
  struct Case {
    std::string d;
    PlatformEnum platform;
    std::optional<std::string> legacy;
  };
  // Each case maps a data directory and platform to its legacy folder, or to none. Only the shapes
  // listed yield a path; the other macOS inputs and the Linux case give nullopt.
  for (const auto& c : std::vector<Case>{
           {R"(C:\Users\ann\Documents\x)", PlatformEnum::WINDOWS, R"(C:\Users\ann\AppData\Local\Temp\Kalvex)"},
           {"/Users/ann/Documents", PlatformEnum::MACOS, "/Users/ann/Library/Kalvex"},
           {"/home/ann", PlatformEnum::MACOS, std::nullopt},
           {"/data/Users", PlatformEnum::MACOS, std::nullopt},
           {"/data/Users//x", PlatformEnum::MACOS, std::nullopt},
           {"/Us/Users/Us/Documents", PlatformEnum::MACOS, "/Us/Library/Kalvex"},
           {"/Users/ann", PlatformEnum::LINUX, std::nullopt}}) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(legacyDirectory(c.d, c.platform), c.legacy);
  }
}

// The legacy folder holds a Formats file and a db.sqlite with a marker table. After open the
// legacy folder is gone, the file sits under d/Kalvex, created stays 0 and the marker table is in
// the live store, so the moved file became the store.
TEST(Open, MacosMovesItsLegacyFolderIntoPlace) {
  TestStore s;
  fs::path d = s.dir / "Users" / "ann" / "Documents";
  fs::path legacy = s.dir / "Users" / "ann" / "Library" / "Kalvex";
  writeFile(legacy / "Formats" / "f1.bin", "content");
  fs::create_directories(d);
  {
    Connection c(legacy / "db.sqlite");
    c.execute("CREATE TABLE marker (x INTEGER);");
  }
  auto o = s.options();
  o.platform = core::PlatformEnum::MACOS;
  o.dataDirectory = [d] { return d; };
  Database& db = s.make(o);
  db.open();
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(readFile(d / "Kalvex" / "Formats" / "f1.bin"), "content");
  EXPECT_EQ(s.created, 0);
  EXPECT_EQ(db.connection().select("SELECT name FROM sqlite_master WHERE name = 'marker'").size(), 1u);
}

// The current Formats folder already holds a file, so the move does not happen. The failure is
// only printed, the legacy file stays, and a new store is still opened at version 31.
TEST(Open, AMacosLegacyFolderStaysWhenTheCurrentOneHasFiles) {
  TestStore s;
  fs::path d = s.dir / "Users" / "ann" / "Documents";
  fs::path legacy = s.dir / "Users" / "ann" / "Library" / "Kalvex";
  writeFile(legacy / "Formats" / "old.trovel", "old");
  writeFile(d / "Kalvex" / "Formats" / "new.trovel", "new");
  auto o = s.options();
  o.platform = core::PlatformEnum::MACOS;
  o.dataDirectory = [d] { return d; };
  ::testing::internal::CaptureStdout();
  s.make(o).open();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Was unable to copy your db to the new location. !!!!! Major Error !!!!! Error: "), std::string::npos);
  EXPECT_TRUE(fs::exists(legacy / "Formats" / "old.trovel"));
  EXPECT_EQ(s.db->connection().userVersion(), 31);
}

TEST(Open, TheStoreCannotBeUsedFromItsOwnCreationCallback) {
  TestStore s;
  auto o = s.options();
  // The callback runs inside open(); using the store from there must end open() with
  // std::logic_error rather than re-enter it.
  o.onCreated = [&] { s.db->allAssets(); };
  EXPECT_THROW(s.make(o).open(), std::logic_error);
}

// s.dir/legacy-tmp/Kalvex serves as the Linux legacy folder here. Its files, including the hidden
// .identity one, are moved in, and the link arrives as a link while the file it points to keeps
// its text.
TEST(Open, LinuxCopiesItsOwnTmpFolderWithoutFollowingLinks) {
  TestStore s;
  fs::path legacy = s.dir / "legacy-tmp" / "Kalvex";
  writeFile(legacy / "Formats" / "f1.bin", "content");
  writeFile(legacy / ".identity" / ".os", "id+machine");
  writeFile(s.dir / "outside.txt", "not ours");
  fs::create_symlink(s.dir / "outside.txt", legacy / "link");
  auto o = s.options();
  o.platform = core::PlatformEnum::LINUX;
  s.make(o).open();
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(readFile(s.dir / "Kalvex" / "Formats" / "f1.bin"), "content");
  EXPECT_EQ(readFile(s.dir / "Kalvex" / ".identity" / ".os"), "id+machine");
  EXPECT_TRUE(fs::is_symlink(s.dir / "Kalvex" / "link"));
  EXPECT_EQ(readFile(s.dir / "outside.txt"), "not ours");
}

TEST(Open, LinuxLeavesALinkedTmpFolderAlone) {
  TestStore s;
  fs::path real = s.dir / "elsewhere";
  writeFile(real / "Formats" / "f1.trovel", "content");
  fs::create_directories(s.dir / "legacy-tmp");
  // The legacy folder is itself a link to another folder. Open leaves the link and its target as
  // they are and copies nothing from it.
  fs::create_directory_symlink(real, s.dir / "legacy-tmp" / "Kalvex");
  auto o = s.options();
  o.platform = core::PlatformEnum::LINUX;
  s.make(o).open();
  EXPECT_TRUE(fs::is_symlink(s.dir / "legacy-tmp" / "Kalvex"));
  EXPECT_TRUE(fs::exists(real / "Formats" / "f1.trovel"));
  EXPECT_FALSE(fs::exists(s.dir / "Kalvex" / "Formats" / "f1.trovel"));
}

// Another user may have made the folder in the shared temporary directory first, to have this
// user's service take in (and later trust) what it holds.
TEST(Open, LinuxLeavesATmpFolderOfAnotherUserAlone) {
  // Handing a folder to another user with chown needs root, so other runs skip.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  TestStore s;
  fs::path legacy = s.dir / "legacy-tmp" / "Kalvex";
  writeFile(legacy / "Formats" / "f1.trovel", "planted");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(legacy.c_str(), kNobody, kNobody), 0);
  auto o = s.options();
  o.platform = core::PlatformEnum::LINUX;
  s.make(o).open();
  EXPECT_EQ(readFile(legacy / "Formats" / "f1.trovel"), "planted");
  EXPECT_FALSE(fs::exists(s.dir / "Kalvex" / "Formats" / "f1.trovel"));
}

TEST(Open, AStrayStoreNeverOverwritesTheLiveOne) {
  TestStore s;
  // A live store with session "live" is made first. Then a stray db.sqlite is left directly in
  // s.dir, outside the Kalvex folder.
  s.open().createSession(MoorSession{"live", DateTime::fromMicros(0, false), std::nullopt});
  s.db.reset();
  {
    Connection stray(s.dir / "db.sqlite");
    stray.execute("CREATE TABLE stray (x INTEGER);");
  }
  Database& db = s.open();
  EXPECT_EQ(db.getSession("live").id, "live");
  EXPECT_FALSE(fs::exists(s.dir / "db.sqlite"));
  // The live store wins: its session still reads, and the stray file is renamed with the
  // .set-aside suffix instead of being opened.
  EXPECT_TRUE(fs::exists(s.dir / "db.sqlite.set-aside"));

  // A second stray store is set aside beside the first, which stays as it was.
  s.db.reset();
  // The second stray is plain text, not a database. It gets the suffix .1 so the first set-aside
  // file and its stray table are not overwritten.
  writeFile(s.dir / "db.sqlite", "second stray");
  EXPECT_EQ(s.open().getSession("live").id, "live");
  EXPECT_EQ(readFile(s.dir / "db.sqlite.set-aside.1"), "second stray");
  EXPECT_EQ(Connection(s.dir / "db.sqlite.set-aside").select("SELECT name FROM sqlite_master WHERE name = 'stray'").size(), 1u);

  // Without a live store the bare file moves into place.
  TestStore fresh;
  {
    // With no live store, this bare file at version 31 is taken as the store: its session reads
    // back, the bare path is empty afterwards and created stays 0.
    Connection bare(fresh.dir / "db.sqlite");
    bare.execute("CREATE TABLE moor_sessions (id TEXT NOT NULL, opened INTEGER NOT NULL, closed INTEGER NULL, PRIMARY KEY (id));");
    bare.execute("INSERT INTO moor_sessions VALUES ('old', 0, NULL);");
    bare.setUserVersion(31);
  }
  EXPECT_EQ(fresh.open().getSession("old").id, "old");
  EXPECT_FALSE(fs::exists(fresh.dir / "db.sqlite"));
  EXPECT_EQ(fresh.created, 0);
}

TEST(Open, ALinuxStoreInTmpIsSetAsideWhenALiveStoreExists) {
  TestStore s;
  s.open().createSession(MoorSession{"live", DateTime::fromMicros(0, false), std::nullopt});
  s.db.reset();
  fs::path legacy = s.dir / "legacy-tmp" / "Kalvex";
  writeFile(legacy / "db.sqlite", "stray");
  auto o = s.options();
  o.platform = core::PlatformEnum::LINUX;
  // getSession is called without open(), so the open runs on this first use. The stray store from
  // the Linux legacy folder lands beside the live one as db.sqlite.set-aside.
  EXPECT_EQ(s.make(o).getSession("live").id, "live");
  EXPECT_EQ(readFile(s.dir / "Kalvex" / "db.sqlite.set-aside"), "stray");
}

}  // namespace
}  // namespace kalvex::database

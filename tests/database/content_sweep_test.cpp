#include "database/content_sweep.h"

#include "database/content_files.h"
#include "test_store.h"
#include "database/written_paths.h"
#include "database/sqlite_error.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <sys/stat.h>

#include <fstream>
#include <random>

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;

TEST(ContentSweep, RemovesFilesWithoutAFormatAndUnfinishedOnesKeepsTheRestPrivate) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kalvex-sweep-" + std::to_string(rd()));
  fs::create_directories(dir / "Formats");
  {
    Connection c(dir / "db.sqlite");
    c.execute("CREATE TABLE moor_formats (id TEXT NOT NULL, PRIMARY KEY (id));");
    c.execute("INSERT INTO moor_formats (id) VALUES ('kept');");
    for (const char* name : {"kept.trovel", "orphan.trovel", "kept.trovel.partial", "notes.txt"}) {
      std::ofstream(dir / "Formats" / name) << "x";
      chmod((dir / "Formats" / name).c_str(), 0644);
    }
    // A link, even one named like a kept content file, is not followed: its target is not ours.
    c.execute("INSERT INTO moor_formats (id) VALUES ('linked');");
    std::ofstream(dir / "outside.txt") << "x";
    chmod((dir / "outside.txt").c_str(), 0644);
    fs::create_symlink(dir / "outside.txt", dir / "Formats" / "linked.trovel");
    std::stop_source stopped;  // as at a close: nothing more is looked at
    stopped.request_stop();
    EXPECT_EQ(sweepContentFiles(c, dir / "Formats", nullptr, stopped.get_token()).removed, 0u);
    const ContentSweep sweep = sweepContentFiles(c, dir / "Formats");
    EXPECT_EQ(sweep.removed, 2u);
    EXPECT_EQ(sweep.tightened, 1u);
  }
  EXPECT_TRUE(fs::exists(dir / "Formats" / "kept.trovel"));
  EXPECT_FALSE(fs::exists(dir / "Formats" / "orphan.trovel"));
  EXPECT_FALSE(fs::exists(dir / "Formats" / "kept.trovel.partial"));
  EXPECT_TRUE(fs::exists(dir / "Formats" / "notes.txt"));  // not a content file: not ours to judge
  struct stat st {};
  stat((dir / "Formats" / "kept.trovel").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::is_symlink(dir / "Formats" / "linked.trovel"));
  stat((dir / "outside.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  fs::remove_all(dir);
}

// A sweep that cannot read which formats exist (a damaged or unfinished store) removes nothing:
// every content file could be a snippet's.
TEST(ContentSweep, AStoreWhoseFormatsCannotBeReadLosesNoFile) {
  testing::TestStore s;
  const fs::path formats = s.dir / "Formats";
  fs::create_directories(formats);
  for (const char* name : {"f1.trovel", "f2.trovel.partial"}) writeNewFile(formats / name, bytesOf("x"));
  Connection withoutFormats(s.dir / "db.sqlite");
  EXPECT_THROW(sweepContentFiles(withoutFormats, formats), SqliteError);
  for (const char* name : {"f1.trovel", "f2.trovel.partial"}) EXPECT_TRUE(fs::exists(formats / name)) << name;
}

// The sweep runs beside the service: a file this process writes while it runs (its row not
// committed yet) is left alone, while a leftover of an earlier process goes. A store's open
// starts the sweep and returns without waiting for it.
TEST(ContentSweep, LeavesWhatIsWrittenWhileItRunsAndRunsAfterTheOpen) {
  testing::TestStore s;
  s.open();
  s.db->finishContentSweep();
  const fs::path formats = s.dir / "Kalvex" / "Formats";
  writeNewFile(formats / "leftover.trovel", bytesOf("x"));
  {
    WrittenPaths written;
    writeNewFile(formats / "fresh.trovel", bytesOf("x"));
    writeWholeFile(formats / "whole.trovel", bytesOf("x"));
    std::ofstream(formats / "whole.trovel.partial") << "x";  // as if its rename were still to come
    Connection reader(s.storeFile());
    const ContentSweep sweep = sweepContentFiles(reader, formats, &written);
    EXPECT_EQ(sweep.removed, 1u);
    EXPECT_FALSE(fs::exists(formats / "leftover.trovel"));
    EXPECT_TRUE(fs::exists(formats / "fresh.trovel"));
    EXPECT_TRUE(fs::exists(formats / "whole.trovel"));
    EXPECT_TRUE(fs::exists(formats / "whole.trovel.partial"));
  }
  s.db.reset();
  s.open();
  s.db->finishContentSweep();
  for (const char* name : {"fresh.trovel", "whole.trovel", "whole.trovel.partial"}) {
    EXPECT_FALSE(fs::exists(formats / name)) << name << " is a leftover at the next open";
  }
}

}  // namespace
}  // namespace kalvex::database

// Narrowing modes: only group and other bits come off, only of this user's folders and files of
// the kind asked for, never through a link; a read-only store is reported, not widened.
#include "database/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "service/temp_dir.h"
#include "support/file_mode.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using kalvex::testing::modeOf;

void makeFile(const fs::path& path, unsigned mode) {
  std::ofstream(path) << "x";
  chmod(path.c_str(), mode);
}

void makeFolder(const fs::path& path, unsigned mode) {
  fs::create_directory(path);
  chmod(path.c_str(), mode);
}

TEST(PrivateFiles, TighteningOnlyTakesGroupAndOtherBitsOffThisUsersPathsOfTheRightKind) {
  service::testing::TempDir root;
  const fs::path target = root.path() / "target";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    PathKind kind;
    unsigned expected;  // the path's mode afterwards
    bool changed;
  } cases[] = {
      {"file 0644", [](const fs::path& p) { makeFile(p, 0644); }, PathKind::kFile, 0600, true},
      {"file 0755 keeps its owner's bits", [](const fs::path& p) { makeFile(p, 0755); }, PathKind::kFile, 0700, true},
      {"read-only file 0444 gets no write bit", [](const fs::path& p) { makeFile(p, 0444); }, PathKind::kFile, 0400, true},
      {"file 0400 stays", [](const fs::path& p) { makeFile(p, 0400); }, PathKind::kFile, 0400, false},
      {"folder 0755", [](const fs::path& p) { makeFolder(p, 0755); }, PathKind::kFolder, 0700, true},
      {"read-only folder 0555 gets no write bit", [](const fs::path& p) { makeFolder(p, 0555); }, PathKind::kFolder, 0500, true},
      {"folder 0500 stays", [](const fs::path& p) { makeFolder(p, 0500); }, PathKind::kFolder, 0500, false},
      {"a file where a folder should be keeps its mode", [](const fs::path& p) { makeFile(p, 0644); }, PathKind::kFolder, 0644, false},
      {"a folder where a file should be keeps its mode", [](const fs::path& p) { makeFolder(p, 0755); }, PathKind::kFile, 0755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    c.make(target);
    EXPECT_EQ(tightenIfOwned(target, c.kind), c.changed);
    EXPECT_EQ(modeOf(target), c.expected);
  }
  EXPECT_FALSE(tightenIfOwned(root.path() / "missing", PathKind::kFile));
}

// A link at a path that is narrowed is left as it is, and so is what it points to, wherever
// that lies (outside the data folder).
TEST(PrivateFiles, ALinkIsNeverFollowedItsTargetKeepsItsMode) {
  service::testing::TempDir root;
  const fs::path file = root.path() / "outside.txt", folder = root.path() / "outside";
  makeFile(file, 0644);
  makeFolder(folder, 0755);
  fs::create_symlink(file, root.path() / "file-link");
  fs::create_symlink(folder, root.path() / "folder-link");

  EXPECT_FALSE(tightenIfOwned(root.path() / "file-link", PathKind::kFile));
  EXPECT_FALSE(tightenIfOwned(root.path() / "folder-link", PathKind::kFolder));
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_EQ(modeOf(folder), 0755u);
  // The folder maker, given the link itself, leaves the target as it is too.
  makePrivateDirectories(root.path() / "folder-link");
  EXPECT_EQ(modeOf(folder), 0755u);
}

// Another user's folder is not narrowed (only root can make one here).
TEST(PrivateFiles, AnotherUsersFolderIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  service::testing::TempDir root;
  const fs::path theirs = root.path() / "theirs";
  makeFolder(theirs, 0755);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(tightenIfOwned(theirs, PathKind::kFolder));
  EXPECT_EQ(modeOf(theirs), 0755u);
}

// Every folder the maker creates is private from the start, not only the last one.
TEST(PrivateFiles, EveryFolderTheMakerCreatesIsPrivate) {
  service::testing::TempDir root;
  const fs::path deepest = root.path() / "Documents" / "com.kalvex.os" / "production";
  makePrivateDirectories(deepest);
  for (fs::path p = deepest; p != root.path(); p = p.parent_path()) EXPECT_EQ(modeOf(p), 0700u) << p;
}

TEST(PrivateFiles, AFileWhereAFolderShouldBeStopsTheFolderMakerAndKeepsItsMode) {
  service::testing::TempDir root;
  const fs::path file = root.path() / "data";
  makeFile(file, 0644);
  EXPECT_THROW(makePrivateDirectories(file), std::runtime_error);
  EXPECT_EQ(modeOf(file), 0644u);
}

// Read-only is told by the owner's write bit, also for root, whom access() would let write.
TEST(PrivateFiles, AReadOnlyFolderOrFileIsReportedWithWhatToChange) {
  service::testing::TempDir root;
  const fs::path folder = root.path() / "Kalvex", store = root.path() / "db.sqlite";
  makeFolder(folder, 0500);
  makeFile(store, 0400);
  try {
    requireWritable(folder, PathKind::kFolder);
    ADD_FAILURE() << "a read-only folder passed";
  } catch (const ReadOnlyError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
    EXPECT_NE(text.find("read-only (mode 0500)"), std::string::npos) << text;
    EXPECT_NE(text.find("chmod u+w"), std::string::npos) << text;
  }
  EXPECT_THROW(requireWritable(store, PathKind::kFile), ReadOnlyError);
  EXPECT_EQ(modeOf(folder), 0500u);
  EXPECT_EQ(modeOf(store), 0400u);
  // Writable, missing, or of another kind: not this check's business.
  chmod(folder.c_str(), 0700);
  EXPECT_NO_THROW(requireWritable(folder, PathKind::kFolder));
  EXPECT_NO_THROW(requireWritable(root.path() / "missing", PathKind::kFile));
  EXPECT_NO_THROW(requireWritable(store, PathKind::kFolder));
}

}  // namespace
}  // namespace kalvex::database

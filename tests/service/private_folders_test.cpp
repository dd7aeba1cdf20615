#include "service/private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service/data_directory_lock.h"
#include "service/identity_io.h"
#include "service/temp_dir.h"
#include "support/file_mode.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using kalvex::testing::modeOf;

void writeReadableFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  fs::permissions(path, fs::perms(0644));
}

// What an older version left readable by others comes out private; links and what they point to
// are left as they are.
TEST(PrivateFolders, FilesAnOlderVersionLeftOpenAreTightenedLinksAreLeftAlone) {
  testing::TempDir root;
  const fs::path support = root.path() / "support", data = root.path() / "data";
  const fs::path identity = identityFile(data, "os");
  const fs::path outside = root.path() / "outside.txt";
  for (const fs::path& file : {support / "sealing.key", support / "sealing.key.location", support / "logs" / "log-1.txt",
                               identity, data / DataDirectoryLock::kFileName, outside}) {
    writeReadableFile(file);
  }
  for (const fs::path& folder : {support, support / "logs", identity.parent_path()}) {
    fs::permissions(folder, fs::perms(0755));
  }
  fs::create_symlink(outside, support / "logs" / "linked.txt");

  tightenPrivateFiles(support, data);

  for (const fs::path& folder : {support, support / "logs", identity.parent_path()}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }
  for (const fs::path& file : {support / "sealing.key", support / "sealing.key.location", support / "logs" / "log-1.txt",
                               identity, data / DataDirectoryLock::kFileName}) {
    EXPECT_EQ(modeOf(file), 0600u) << file;
  }
  EXPECT_TRUE(fs::is_symlink(support / "logs" / "linked.txt"));
  EXPECT_EQ(modeOf(outside), 0644u);
  // Missing folders are no failure.
  EXPECT_NO_THROW(tightenPrivateFiles(root.path() / "none", root.path() / "none"));
}

// Links at the very paths that are narrowed (the logs folder, the lock file): what they point to
// keeps its mode.
TEST(PrivateFolders, LinksAtNarrowedPathsLeaveTheirTargetsAsTheyAre) {
  testing::TempDir root;
  const fs::path support = root.path() / "support", data = root.path() / "data";
  const fs::path outsideFolder = root.path() / "outside", outsideFile = root.path() / "outside.txt";
  fs::create_directories(support);
  fs::create_directories(data);
  fs::create_directories(outsideFolder);
  fs::permissions(outsideFolder, fs::perms(0755));
  writeReadableFile(outsideFile);
  fs::create_symlink(outsideFolder, support / "logs");
  fs::create_symlink(outsideFile, data / DataDirectoryLock::kFileName);

  tightenPrivateFiles(support, data);

  EXPECT_EQ(modeOf(outsideFolder), 0755u);
  EXPECT_EQ(modeOf(outsideFile), 0644u);
}

// New identity files are private from the start.
TEST(PrivateFolders, ANewIdentityIsPrivate) {
  testing::TempDir root;
  const fs::path file = identityFile(root.path(), "os");
  readOrCreateIdentity(file, "id-1", std::nullopt);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
}

}  // namespace
}  // namespace kalvex::service

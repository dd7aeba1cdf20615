/*
 * Checks that loadOrCreateSealingKey makes a key once per store, returns the same key afterwards,
 * and gives different stores different keys. The file store keeps the key at mode 0600 and
 * tightens a loosened mode on the next load. It refuses a file with garbled content without
 * overwriting it, and refuses a key file that is a symbolic link. With no session-bus or display
 * variables set, SealingKeySource keeps the key in sealing.key under the given directory and
 * records "file".
 */
#include "facades/secrets/sealing_key.h"
#include "facades/secrets/sealing_key_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace kalvex::storage {
namespace {

TEST(SealingKey, MadeOnceThenLoaded) {
  MemoryKeyStore store;
  const SealingKey first = loadOrCreateSealingKey(store);
  ASSERT_TRUE(store.load().has_value());
  EXPECT_EQ(loadOrCreateSealingKey(store), first);
  MemoryKeyStore other;
  EXPECT_NE(loadOrCreateSealingKey(other), first);  // no built-in key
}

TEST(SealingKey, KeyFileIsPrivateAndABrokenKeyIsNeverReplaced) {
  testing::TempDir dir;
  const std::string path = dir.str() + "/support/sealing.key";
  FileKeyStore store(path);
  const SealingKey key = loadOrCreateSealingKey(store);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  FileKeyStore again(path);
  EXPECT_EQ(loadOrCreateSealingKey(again), key);

  // After the mode is loosened, loading still gives the same key and sets the mode back to 0600.
  chmod(path.c_str(), 0644);
  EXPECT_EQ(loadOrCreateSealingKey(again), key);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Garbled content makes loading throw, and the file still holds exactly what was written.
  std::ofstream(path, std::ios::trunc) << "not a key\n";
  EXPECT_THROW(loadOrCreateSealingKey(again), KeyStoreError);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "not a key");
}

TEST(SealingKey, KeyFileThatIsALinkIsRefused) {
  testing::TempDir dir;
  const std::string target = dir.str() + "/elsewhere";
  std::ofstream(target) << "x\n";
  const std::string path = dir.str() + "/sealing.key";
  std::filesystem::create_symlink(target, path);
  FileKeyStore store(path);
  EXPECT_THROW(loadOrCreateSealingKey(store), KeyStoreError);
}

TEST(SealingKey, WithoutASessionBusTheKeyLivesInAFileInTheSupportDirectory) {
  testing::TempDir dir;
  // With both variables unset, the source uses the file store in the directory it was given.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");
  SealingKeySource source(dir.str());
  source.resolve([] { return false; });
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sealing.key"));
  EXPECT_EQ(source.recordedLocation(), "file");
}

}  // namespace
}  // namespace kalvex::storage

// The modes of the user's own files as the real executable meets them: a store or data folder
// the user made read-only stops the start with a message naming it and what to change, and is
// neither made writable nor written; a file where the data folder should be keeps its mode.
// Read-only is set by mode bits, which root (these tests may run as root) would ignore.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "service/temp_dir.h"
#include "support/file_mode.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using kalvex::testing::modeOf;
using namespace std::chrono_literals;

struct Stamp {
  uintmax_t size;
  fs::file_time_type written;
  bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const fs::path& file) { return {fs::file_size(file), fs::last_write_time(file)}; }

TEST(StoreModes, AReadOnlyStoreOrDataFolderStopsTheStartNamingItAndStaysAsItWas) {
  testing::TempDir home;
  {
    testing::ServiceProcess first(home.path(), testing::kEnv);
    ASSERT_TRUE(first.waitFor(R"(Serving data on port (\d+))")) << first.output();
    first.signal(SIGTERM);
    ASSERT_EQ(first.waitExit(15s), 0) << first.output();
  }
  const fs::path data = testing::dataDirectory(home.path()), store = testing::storeFile(home.path());
  const struct {
    const char* name;
    std::vector<std::pair<fs::path, unsigned>> readOnly;  // path and the mode the user gave it
    fs::path named;                                       // what the message names
  } cases[] = {
      {"store file 0400", {{store, 0400}}, store},
      {"store folder 0500 and store 0400", {{store.parent_path(), 0500}, {store, 0400}}, store.parent_path()},
      {"data folder 0500", {{data, 0500}}, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [path, mode] : c.readOnly) ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const Stamp before = stampOf(store);
    testing::ServiceProcess service(home.path(), testing::kEnv);
    const auto code = service.waitExit(20s);
    ASSERT_TRUE(code) << "the start went on\n" << service.output();
    EXPECT_EQ(*code, 1) << service.output();
    const std::string output = service.output();
    const std::string said = "Kalvex OS could not start: The " +
                             std::string(fs::is_directory(c.named) ? "folder " : "file ") + c.named.string() + " is read-only";
    EXPECT_NE(output.find(said), std::string::npos) << output;
    EXPECT_NE(output.find("chmod u+w '" + c.named.string() + "'"), std::string::npos) << output;
    EXPECT_EQ(output.find("Serving data on port"), std::string::npos) << output;
    for (const auto& [path, mode] : c.readOnly) EXPECT_EQ(modeOf(path), mode) << path;
    EXPECT_TRUE(stampOf(store) == before) << "the store was written";
    EXPECT_FALSE(fs::exists(store.string() + "-wal"));
    for (const auto& [path, mode] : c.readOnly) chmod(path.c_str(), fs::is_directory(path) ? 0700 : 0600);
  }
  // Writable again, it starts.
  testing::ServiceProcess again(home.path(), testing::kEnv);
  EXPECT_TRUE(again.waitFor(R"(Serving data on port (\d+))")) << again.output();
}

TEST(StoreModes, AFileWhereTheDataFolderShouldBeStopsTheStartAndKeepsItsMode) {
  testing::TempDir home;
  const fs::path data = testing::dataDirectory(home.path());
  fs::create_directories(data.parent_path());
  std::ofstream(data) << "the user's own file";
  ASSERT_EQ(chmod(data.c_str(), 0644), 0);

  testing::ServiceProcess service(home.path(), testing::kEnv);
  const auto code = service.waitExit(20s);
  ASSERT_TRUE(code) << "the start went on\n" << service.output();
  EXPECT_NE(*code, 0);
  EXPECT_NE(service.output().find(data.string() + " is not a folder"), std::string::npos) << service.output();
  EXPECT_EQ(modeOf(data), 0644u);
  std::ifstream in(data);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the user's own file");
}

}  // namespace
}  // namespace kalvex::service

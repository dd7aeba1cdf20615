// The store as other programs and crashes meet it, with the real executable: an outside SQLite
// connection holding locks, a second start on the same data directory, kill -9 in the middle
// of a burst of creations. Whatever answered 200 must be in the file afterwards, with its
// content files, and nothing else may be left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "common/json.h"
#include "server/support/http_call.h"
#include "service/temp_dir.h"
#include "support/file_mode.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using kalvex::testing::modeOf;
using namespace std::chrono_literals;
using namespace testing;

// A small file system of its own at `folder` (a tmpfs of `size`), mounted in a mount namespace of
// this thread's, which the services it starts share: nothing outside the test sees it. It needs
// the right to mount (root, or an unprivileged user namespace); refusal() says why not.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& folder, const std::string& size) : folder_(folder) {
    if (unshare(CLONE_NEWNS) != 0) {
      refusal_ = std::string("unshare: ") + std::strerror(errno);
      return;
    }
    // Nothing mounted here reaches the namespace the test started in.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size + ",mode=0700").c_str()) != 0) {
      refusal_ = std::string("mount: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

  // Writes `file` until the file system has no byte left.
  static void fill(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(64 * 1024, 'x');
    for (size_t size = block.size(); size > 0; size /= 2) {
      while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    ::close(fd);
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string refusal_;
};

TEST(StoreSafety, OutsideReadAndWriteLocksNeverLoseAnAcknowledgedCreation) {
  testing::TempDir home;
  std::set<std::string> acknowledged;
  {
    testing::ServiceProcess service(home.path(), kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    registerApplication(*port);
    Outside outside(storeFile(home.path()));

    // A long read transaction (a backup copying the file): creations go on around it.
    outside.exec("BEGIN; SELECT count(*) FROM moor_assets;");
    for (int i = 0; i < 6; ++i) {
      const auto id = create(*port, i);
      ASSERT_TRUE(id) << "creation " << i << " failed beside a reader\n" << service.output();
      acknowledged.insert(*id);
    }
    outside.exec("COMMIT;");

    // An outside writer holding the lock for a moment: creations wait for it instead of failing.
    outside.exec("BEGIN IMMEDIATE;");
    std::thread release([&] {
      std::this_thread::sleep_for(1500ms);
      outside.exec("COMMIT;");
    });
    for (int i = 6; i < 9; ++i) {
      const auto id = create(*port, i);
      EXPECT_TRUE(id) << "creation " << i << " failed behind a short outside write lock";
      if (id) acknowledged.insert(*id);
    }
    release.join();

    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit(10s)) << service.output();
  }
  expectStoreHolds(home.path(), acknowledged);
  EXPECT_EQ(acknowledged.size(), 9u);

  // Nobody else on the machine can read the snippets.
  EXPECT_EQ(modeOf(dataDirectory(home.path())), 0700u);
  EXPECT_EQ(modeOf(dataDirectory(home.path()) / "Kalvex"), 0700u);
  EXPECT_EQ(modeOf(formatsDirectory(home.path())), 0700u);
  EXPECT_EQ(modeOf(storeFile(home.path())), 0600u);
  for (const auto& entry : fs::directory_iterator(formatsDirectory(home.path()))) {
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
  }
}

TEST(StoreSafety, AnOutsideWriteLockHeldForSecondsStallsOnlyTheWritesBehindIt) {
  testing::TempDir home;
  std::set<std::string> acknowledged;
  std::mutex mutex;
  std::vector<long> refusals;
  std::chrono::steady_clock::duration slowestProbe{};
  {
    testing::ServiceProcess service(home.path(), kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    registerApplication(*port);
    ASSERT_TRUE(create(*port, 0)) << "the models load before the lock is taken\n" << service.output();
    Outside outside(storeFile(home.path()));

    outside.exec("BEGIN IMMEDIATE;");
    const auto held = std::chrono::steady_clock::now();
    std::atomic<bool> locked = true;
    // Creations keep coming while the lock is held: those that wait longer than the service's
    // limit fail with a clear answer, the others complete once the lock is gone.
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; locked; ++i) {
          const auto answer = server::testing::httpCall(static_cast<unsigned>(std::stoul(*port)), "POST",
                                                        "/assets/create", {"Content-Type: application/json"},
                                                        Json{{"type", "SEEDED_ASSET"},
                                                             {"asset",
                                                              {{"application", kApplication},
                                                               {"format", {{"fragment", {{"string", {{"raw", "Note " + std::to_string(w * 100 + i)}}}}}}}}}}
                                                            .dump(),
                                                        30s);
          std::lock_guard lock(mutex);
          if (answer.status == 200) {
            acknowledged.insert(parseJson(answer.body).at("id").get<std::string>());
          } else {
            refusals.push_back(answer.status);
          }
        }
      });
    }
    // Everything that does not write answers throughout.
    while (std::chrono::steady_clock::now() - held < 10s) {
      const auto start = std::chrono::steady_clock::now();
      const auto health = server::testing::httpCall(static_cast<unsigned>(std::stoul(*port)), "GET", "/.well-known/health");
      EXPECT_EQ(health.status, 200);
      slowestProbe = std::max(slowestProbe, std::chrono::steady_clock::now() - start);
      std::this_thread::sleep_for(50ms);
    }
    outside.exec("COMMIT;");
    locked = false;
    for (auto& writer : writers) writer.join();
    EXPECT_TRUE(create(*port, 1)) << "a creation after the lock went\n" << service.output();
    EXPECT_FALSE(refusals.empty()) << "no creation waited past the limit";
    for (long status : refusals) EXPECT_EQ(status, 503);
    EXPECT_NE(service.output().find("another program's lock on the store"), std::string::npos) << service.output();

    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit(10s)) << service.output();
  }
  // Generous for a loaded machine: before, each probe waited for the writes queued before it
  // (seconds).
  EXPECT_LT(slowestProbe, 1s) << "the health probe waited behind the lock";
  std::printf("slowest health probe while the store was locked: %.1f ms\n",
              std::chrono::duration<double, std::milli>(slowestProbe).count());
  expectStoreHolds(home.path(), acknowledged);
}

TEST(StoreSafety, AFullDiskAnswers507StoresNothingAndTheNextCreationAfterSpaceReturnsIsStored) {
  testing::TempDir home;
  fs::create_directories(home.path() / "docs");
  SmallFileSystem disk(home.path() / "docs", "16m");
  if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here (" << disk.refusal() << ")";
  std::set<std::string> acknowledged;
  {
    testing::ServiceProcess service(home.path(), kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    registerApplication(*port);
    const auto first = create(*port, 0);
    ASSERT_TRUE(first) << service.output();
    acknowledged.insert(*first);

    const fs::path filler = home.path() / "docs" / "filler";
    SmallFileSystem::fill(filler);
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const auto refused = server::testing::httpCall(
          static_cast<unsigned>(std::stoul(*port)), "POST", "/assets/create", {"Content-Type: application/json"},
          Json{{"type", "SEEDED_ASSET"},
               {"asset", {{"application", kApplication}, {"format", {{"fragment", {{"string", {{"raw", "Full"}}}}}}}}}}
              .dump());
      EXPECT_EQ(refused.status, 507) << refused.body;
      EXPECT_EQ(refused.body, R"({"error":"The disk is full: nothing was stored. Free some space, then try again."})");
    }
    // Everything that does not write answers as usual.
    const auto served = static_cast<unsigned>(std::stoul(*port));
    EXPECT_EQ(server::testing::httpCall(served, "GET", "/.well-known/health").status, 200);
    const auto listed = server::testing::httpCall(served, "GET", "/assets");
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(parseJson(listed.body)["iterable"].size(), acknowledged.size());

    fs::remove(filler);
    const auto after = create(*port, 1);
    ASSERT_TRUE(after) << "a creation once there is space again\n" << service.output();
    acknowledged.insert(*after);

    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit(10s)) << service.output();
  }
  // Nothing of the refused creations: no row, no content file.
  expectStoreHolds(home.path(), acknowledged);
  Outside store(storeFile(home.path()));
  EXPECT_EQ(store.column("SELECT id FROM moor_assets;").size(), acknowledged.size());
}

TEST(StoreSafety, ASecondServiceOnTheSameDataDirectoryHandsOverAndTheFirstKeepsServing) {
  testing::TempDir home;
  testing::ServiceProcess first(home.path(), kEnv);
  const auto port = first.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(port) << first.output();
  registerApplication(*port);

  // The second start hands its arguments to the first and ends without opening the store.
  testing::ServiceProcess second(home.path(), kEnv);
  const auto code = second.waitExit(10s);
  ASSERT_TRUE(code) << "the second service kept running:\n" << second.output();
  EXPECT_EQ(*code, 0) << second.output();
  EXPECT_NE(second.output().find("already running"), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("Serving data on port"), std::string::npos) << second.output();

  std::set<std::string> acknowledged;
  for (int i = 0; i < 3; ++i) {
    const auto id = create(*port, i);
    ASSERT_TRUE(id) << first.output();
    acknowledged.insert(*id);
  }
  first.signal(SIGTERM);
  ASSERT_TRUE(first.waitExit(10s));
  expectStoreHolds(home.path(), acknowledged);

  // Once the first has gone, the lock is free again.
  testing::ServiceProcess third(home.path(), kEnv);
  EXPECT_TRUE(third.waitFor(R"(Serving data on port (\d+))")) << third.output();
}

TEST(StoreSafety, KillDuringABurstOfCreationsLosesNothingAcknowledgedAndLeavesNoOrphan) {
  testing::TempDir home;
  std::set<std::string> acknowledged;
  for (int round = 0; round < 3; ++round) {
    testing::ServiceProcess service(home.path(), kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    registerApplication(*port);
    // The first creation waits for the classifier; the burst starts once it has answered.
    const auto warm = create(*port, round * 10000 + 9999);
    ASSERT_TRUE(warm) << service.output();
    acknowledged.insert(*warm);
    std::mutex lock;
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; !stop; ++i) {
          const auto id = create(*port, round * 10000 + c * 1000 + i);
          if (!id) break;  // the service is gone
          std::lock_guard guard(lock);
          acknowledged.insert(*id);
        }
      });
    }
    std::this_thread::sleep_for(200ms + round * 150ms);
    service.signal(SIGKILL);
    stop = true;
    for (auto& t : clients) t.join();
    service.waitExit(10s);
  }
  ASSERT_GT(acknowledged.size(), 0u);
  {
    // The next start sweeps what the kills left half done and files the formats that no metric
    // lists, both beside the start; a stop ends either where it is (the start after does it
    // again), so this one waits for their lines.
    const bool leftovers = hasLeftoverContentFiles(home.path());
    testing::ServiceProcess service(home.path(), kEnv);
    ASSERT_TRUE(service.waitFor("Started in ")) << service.output();
    ASSERT_TRUE(service.waitFor("Format metrics checked in ")) << service.output();
    if (leftovers) {
      ASSERT_TRUE(service.waitFor(R"(Removed \d+ leftover content files)")) << service.output();
    }
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit(10s));
  }
  expectStoreHolds(home.path(), acknowledged);
}

}  // namespace
}  // namespace kalvex::service

// A stop as the session or the terminal asks for it (SIGTERM, SIGINT) in the middle of a burst
// of creations: the process ends with code 0, every creation that was answered 200 is in the
// store file by itself (a copy of db.sqlite without its -wal and -shm files, as a backup tool
// takes it), the store's log is gone, the instance socket is gone and the log file has the
// stop's last line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CleanStop, ASignalDuringCreationsLeavesEveryAnsweredAssetInTheStoreFileAloneAndNoSocket) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    testing::TempDir home;
    std::set<std::string> acknowledged;
    std::mutex lock;
    {
      testing::ServiceProcess service(home.path(), testing::kEnv);
      const auto port = service.waitFor(R"(Serving data on port (\d+))");
      ASSERT_TRUE(port) << service.output();
      testing::registerApplication(*port);
      // The first creation waits for the classifier; the burst starts once it has answered.
      const auto warm = testing::create(*port, 9999);
      ASSERT_TRUE(warm) << service.output();
      acknowledged.insert(*warm);
      std::atomic<bool> stop = false;
      std::vector<std::thread> clients;
      for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
          for (int i = 0; !stop; ++i) {
            const auto id = testing::create(*port, c * 1000 + i);
            if (!id) break;  // refused or closed: the service is stopping
            std::lock_guard guard(lock);
            acknowledged.insert(*id);
          }
        });
      }
      std::this_thread::sleep_for(400ms);
      service.signal(signal);
      const auto code = service.waitExit(15s);
      stop = true;
      for (auto& client : clients) client.join();
      ASSERT_TRUE(code) << "the service did not stop\n" << service.output();
      EXPECT_EQ(*code, 0) << service.output();
    }
    EXPECT_GT(acknowledged.size(), 1u);
    std::printf("%zu creations answered before the stop\n", acknowledged.size());
    std::fflush(stdout);  // before the next fork copies what is buffered

    // The store file alone, copied as a backup takes it.
    const fs::path store = testing::storeFile(home.path());
    EXPECT_FALSE(fs::exists(store.string() + "-wal")) << "the store's log was left beside it";
    const fs::path copy = home.path() / "copy" / "db.sqlite";
    fs::create_directories(copy.parent_path());
    fs::copy_file(store, copy);
    testing::expectStoreHolds(home.path(), acknowledged, copy);

    const fs::path sockets = home.path() / "run" / "kalvex-os";
    for (const auto& entry : fs::directory_iterator(sockets)) ADD_FAILURE() << "left behind: " << entry.path();
    EXPECT_NE(testing::logText(home.path()).find("The store is closed"), std::string::npos) << testing::logText(home.path());
  }
}

}  // namespace
}  // namespace kalvex::service

// A stop as the session or the terminal asks for it (SIGTERM, SIGINT) in the middle of a burst
// of creations: the process ends with code 0, every creation that was answered 200 is in the
// store file by itself (a copy of db.sqlite without its -wal and -shm files, as a backup tool
// takes it), the store's log is gone, the instance socket is gone and the log file has the
// stop's last line. Reads of the service's own still under way at the stop (whole lists of a
// large store) are ended rather than waited for; another program reading the store is named.
// Work the stop ends is no failure, and stream clients are told that the service goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "server/http/websocket.h"
#include "server/support/deadline.h"
#include "server/support/http_call.h"
#include "server/support/outside_write_lock.h"
#include "server/support/websocket_client.h"
#include "service/fake_http_server.h"
#include "service/temp_dir.h"
#include "support/child_process.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creations from a few plug-ins until the service stops answering them; the answered ones.
class Creations {
 public:
  Creations(const std::string& port, int clients) {
    for (int c = 0; c < clients; ++c) {
      clients_.emplace_back([this, port, c] {
        for (int i = 0; !stop_; ++i) {
          const auto id = testing::create(port, c * 100000 + i);
          if (!id) break;  // refused or closed: the service is stopping
          std::lock_guard guard(lock_);
          acknowledged_.insert(*id);
          answered_.notify_all();
        }
      });
    }
  }
  ~Creations() { acknowledged(); }
  // Whether `count` creations have been answered within `within`.
  bool answered(size_t count, std::chrono::seconds within) {
    std::unique_lock guard(lock_);
    return answered_.wait_for(guard, within, [&] { return acknowledged_.size() >= count; });
  }
  // Once the service has ended.
  std::set<std::string> acknowledged() {
    stop_ = true;
    for (auto& client : clients_) client.join();
    clients_.clear();
    return acknowledged_;
  }

 private:
  std::atomic<bool> stop_ = false;
  std::mutex lock_;
  std::condition_variable answered_;
  std::set<std::string> acknowledged_;
  std::vector<std::thread> clients_;
};

// The service's port once a plug-in has registered and made its first asset (which waits for the
// classifier); nothing when either failed.
std::optional<std::string> servingWithAnAsset(testing::ServiceProcess& service, std::set<std::string>& acknowledged) {
  const auto port = service.waitFor(R"(Serving data on port (\d+))");
  if (!port || !testing::post(*port, "/applications/register", testing::kApplication.dump())) return std::nullopt;
  const auto first = testing::create(*port, 0);
  if (!first) return std::nullopt;
  acknowledged.insert(*first);
  return port;
}

// The system's python: a version manager's shim on PATH starts slowly on a loaded machine (once
// more than 10 s), and these scripts need only the standard library.
constexpr const char* kPython = "/usr/bin/python3";

// A store of `count` assets that differ from one another (the benches' seed), in `home`.
void growVariedStore(const fs::path& home, int count) {
  const fs::path seed = fs::path(KALVEX_SOURCE_DIR) / "bench" / "service" / "seed_varied_store.py";
  {
    testing::ServiceProcess service(home, testing::kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    const auto made = kalvex::testing::runTool({kPython, seed.string(), "create", "http://127.0.0.1:" + *port, "42"},
                                               std::chrono::minutes(3));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitExit(15s)) << service.output();
  }
  const auto grown = kalvex::testing::runTool(
      {kPython, seed.string(), "fill", testing::storeFile(home).string(), std::to_string(count)}, std::chrono::minutes(5));
  ASSERT_EQ(grown.exitCode, 0) << grown.output;
}

// A plug-in following "/assets/stream" on a thread of its own: it reads every message until the
// connection ends.
class StreamFollower {
 public:
  explicit StreamFollower(const std::string& port) : thread_([this, port] { follow(port); }) {}
  ~StreamFollower() { ended(); }
  // Whether the first message (the collection as it stands) has come.
  bool hasFirst(std::chrono::seconds within) {
    return first_.get_future().wait_for(within) == std::future_status::ready;
  }
  // Once the connection has ended: how its last read ended and the close code it was sent.
  std::pair<boost::beast::error_code, uint16_t> ended() {
    if (thread_.joinable()) thread_.join();
    return {end_, code_};
  }

 private:
  void follow(const std::string& port) {
    boost::asio::io_context io;
    server::testing::ClientSocket stream(io);
    stream.read_message_max(0);  // a collection of thousands of assets is tens of megabytes
    try {
      stream.next_layer().connect(
          {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoul(port))});
      stream.handshake("localhost:" + port, "/assets/stream");
      for (bool told = false; !end_; told = true) {
        boost::beast::flat_buffer message;
        end_ = server::testing::readWithin(io, stream, message, "The stream's next message", std::chrono::seconds(60));
        if (!told) first_.set_value();
      }
      code_ = static_cast<uint16_t>(stream.reason().code);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the stream: " << e.what();
    }
  }

  std::promise<void> first_;
  boost::beast::error_code end_;
  uint16_t code_ = 0;
  std::thread thread_;
};

// What a stop must leave: the store file alone holds every answered creation and no log with
// content beside it.
void expectFoldedIn(const fs::path& home, const std::set<std::string>& acknowledged) {
  const fs::path store = testing::storeFile(home);
  const fs::path wal = store.string() + "-wal";
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << "the store's log was left beside it";
  const fs::path copy = home / "copy" / "db.sqlite";
  fs::create_directories(copy.parent_path());
  fs::copy_file(store, copy, fs::copy_options::overwrite_existing);
  testing::expectStoreHolds(home, acknowledged, copy);
}

TEST(CleanStop, ASignalDuringCreationsLeavesEveryAnsweredAssetInTheStoreFileAloneAndNoSocket) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    testing::TempDir home;
    std::set<std::string> acknowledged;
    {
      testing::ServiceProcess service(home.path(), testing::kEnv);
      // The burst starts once the first creation has answered.
      const auto port = servingWithAnAsset(service, acknowledged);
      ASSERT_TRUE(port) << service.output();
      Creations creations(*port, 4);
      // The burst runs 400 ms and until one of its creations is answered, however slowly a loaded
      // machine makes them; its clients keep creating through the stop.
      std::this_thread::sleep_for(400ms);
      ASSERT_TRUE(creations.answered(1, 60s)) << service.output();
      service.signal(signal);
      const auto code = service.waitExit(15s);
      acknowledged.merge(creations.acknowledged());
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

constexpr auto kGrace = 3s;
constexpr const char* kOtherProgram = "another program was reading the store";

// The first listing after a start, the related list and the tags of thousands of assets are
// being made when the stop comes, while plug-ins create assets: the reads still under way when
// the grace ends are ended, so the process exits soon after it, with the log folded in and no
// other program blamed.
TEST(CleanStop, AStopEndsTheServicesOwnReadsStillUnderWay) {
  testing::TempDir home;
  growVariedStore(home.path(), 12000);
  if (HasFatalFailure()) return;
  std::set<std::string> acknowledged;
  std::chrono::steady_clock::duration exit{};
  int answeredWhole = 0;
  {
    testing::ServiceProcess service(home.path(), testing::kEnv);
    const auto port = service.waitFor(R"(Serving data on port (\d+))");
    ASSERT_TRUE(port) << service.output();
    StreamFollower follower(*port);
    Creations creations(*port, 2);
    std::atomic<int> whole = 0;
    std::vector<std::thread> readers;
    for (const char* target : {"/assets", "/assets/related", "/tags"}) {
      readers.emplace_back([&, target] {
        try {
          const auto answer = server::testing::httpCall(static_cast<unsigned>(std::stoul(*port)), "GET", target, {},
                                                        "", std::chrono::seconds(60));
          if (answer.status == 200) ++whole;
        } catch (const std::exception&) {
        }
      });
    }
    std::this_thread::sleep_for(1s);
    service.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const auto code = service.waitExit(20s);
    exit = std::chrono::steady_clock::now() - signalled;
    acknowledged = creations.acknowledged();
    for (auto& reader : readers) reader.join();
    answeredWhole = whole;
    ASSERT_TRUE(code) << "the service did not stop\n" << service.output();
    EXPECT_EQ(*code, 0) << service.output();
    // Told that the service goes away, whether it was reading a message or waiting for one.
    const auto [ended, closeCode] = follower.ended();
    EXPECT_EQ(ended, boost::beast::websocket::error::closed) << ended.message();
    EXPECT_EQ(closeCode, server::WebSocket::kGoingAway);
  }
  std::printf("exit %.2f s after the signal; %d of 3 reads answered whole; %zu creations answered\n",
              std::chrono::duration<double>(exit).count(), answeredWhole, acknowledged.size());
  std::fflush(stdout);
  EXPECT_LT(exit, kGrace + 1500ms) << "the stop waited for reads whose answers go nowhere";
  expectFoldedIn(home.path(), acknowledged);
  const std::string log = testing::logText(home.path());
  EXPECT_EQ(log.find(kOtherProgram), std::string::npos) << log;
  EXPECT_NE(log.find("The store is closed"), std::string::npos) << log;
  // What the stop ended is no error, and no change was skipped.
  EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
  EXPECT_EQ(log.find("skipped a change"), std::string::npos) << log;
}

// Another program (here a python3 process) holding a read of the store at the stop keeps the
// log beside it, and the log says so; nothing answered is lost.
TEST(CleanStop, AnotherProgramReadingAtTheStopIsNamed) {
  testing::TempDir home;
  std::set<std::string> acknowledged;
  pid_t reader = -1;
  const fs::path readerOutput = home.path() / "reader.txt";
  {
    testing::ServiceProcess service(home.path(), testing::kEnv);
    const auto port = servingWithAnAsset(service, acknowledged);
    ASSERT_TRUE(port) << service.output();
    reader = kalvex::testing::spawnTool(
        {kPython, "-c",
         "import sqlite3, sys, time\n"
         "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
         "db.execute('BEGIN')\n"
         "db.execute('SELECT count(*) FROM moor_assets').fetchone()\n"
         "print('reading', flush=True)\n"
         "time.sleep(60)\n",
         testing::storeFile(home.path()).string()},
        readerOutput);
    ASSERT_GT(reader, 0);
    // A hang guard: a python start on a loaded machine takes seconds.
    server::testing::pollUntil(
        [&] { return kalvex::testing::readText(readerOutput).find("reading") != std::string::npos; }, 20ms);
    ASSERT_NE(kalvex::testing::readText(readerOutput).find("reading"), std::string::npos)
        << kalvex::testing::readText(readerOutput);
    // Made after the other program began its read: its log pages are the ones it pins.
    const auto second = testing::create(*port, 2);
    ASSERT_TRUE(second) << service.output();
    acknowledged.insert(*second);
    service.signal(SIGTERM);
    const auto code = service.waitExit(20s);
    ASSERT_TRUE(code) << "the service did not stop\n" << service.output();
    EXPECT_EQ(*code, 0) << service.output();
  }
  kill(reader, SIGKILL);
  kalvex::testing::waitTool(reader, 5s);
  const std::string log = testing::logText(home.path());
  EXPECT_NE(log.find(kOtherProgram), std::string::npos) << log;
  // Kept in the log beside the store, which the next open folds in.
  testing::expectStoreHolds(home.path(), acknowledged);
}

// Whether an outside reader finds every format of the store filed under a metric.
bool everyFormatHasAMetric(const fs::path& home) {
  testing::Outside store(testing::storeFile(home));
  const auto listed = testing::formatsInMetrics(store);
  const auto formats = store.column("SELECT id FROM moor_formats;");
  return std::ranges::all_of(formats, [&](const std::string& id) { return listed.contains(id); });
}

// How many files the store's content folder holds.
size_t contentFiles(const fs::path& home) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(testing::formatsDirectory(home)), {}));
}

// Work that the stop ends is no failure: a creation still waiting for another program's lock on
// the store when the grace has passed is ended by the stop, which the log says below error level,
// with no crash report sent; a stream client is told that the service goes away (1001), and its
// connection ends once it has answered.
TEST(CleanStop, WorkTheStopEndsIsLoggedAsEndedByItAndReportedToNoOne) {
  testing::TempDir home;
  testing::FakeHttpServer reports;
  std::set<std::string> acknowledged;
  std::optional<std::string> held;
  std::pair<boost::beast::error_code, uint16_t> stream;
  {
    testing::ServiceProcess service(home.path(), testing::kEnv + "sentryDsn=http://0123456789abcdef0123456789abcdef@127.0.0.1:" +
                                                     std::to_string(reports.port()) + "/1234567\n");
    const auto port = servingWithAnAsset(service, acknowledged);
    ASSERT_TRUE(port) << service.output();
    StreamFollower follower(*port);
    ASSERT_TRUE(follower.hasFirst(10s)) << service.output();
    // The first creation's format metrics are written a second after it (later on a loaded
    // machine): the lock is taken once they are in the store, so that none waits for it.
    ASSERT_TRUE(server::testing::pollUntil([&] { return everyFormatHasAMetric(home.path()); }, 20ms))
        << service.output();
    server::testing::OutsideWriteLock lock(testing::storeFile(home.path()));
    // It waits for the lock longer than the grace lasts. Its content file is written in the loop
    // turn that begins that wait, so the stop comes once the file is there.
    const auto files = contentFiles(home.path());
    std::thread creation([&] { held = testing::create(*port, 1); });
    const bool waiting = server::testing::pollUntil([&] { return contentFiles(home.path()) > files; }, 20ms);
    service.signal(SIGTERM);
    stream = follower.ended();
    const auto code = service.waitExit(20s);
    creation.join();
    ASSERT_TRUE(waiting) << "the creation never came to the store\n" << service.output();
    ASSERT_TRUE(code) << "the service did not stop\n" << service.output();
    EXPECT_EQ(*code, 0) << service.output();
  }
  EXPECT_FALSE(held) << "a creation that waited for the lock through the stop was acknowledged";
  EXPECT_EQ(stream.first, boost::beast::websocket::error::closed) << stream.first.message();
  EXPECT_EQ(stream.second, server::WebSocket::kGoingAway);
  const std::string log = testing::logText(home.path());
  EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
  const size_t ended = log.find("POST    [503] /assets/create ended by the stop: The store is closed");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.rfind('\n', ended) + 1, 5), "[I]  ") << log;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(reports.requests().empty()) << reports.requests().front().body;
  testing::expectStoreHolds(home.path(), acknowledged);
}

}  // namespace
}  // namespace kalvex::service

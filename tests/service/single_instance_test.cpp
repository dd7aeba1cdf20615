// One instance per data directory, in process: two controllers on the same directories stand in
// for two starts (the lock is per open file, so they exclude each other as two processes would).
#include "service/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "service/data_directory_lock.h"
#include "service/temp_dir.h"
#include "support/waiting_list.h"
#include "support/file_mode.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using kalvex::testing::modeOf;
using namespace std::chrono_literals;
using List = std::vector<std::string>;

// What a first instance received, waited for with a deadline.
class Received {
 public:
  void operator()(List list) { lists_.add(std::move(list)); }
  std::vector<List> waitFor(size_t count) { return lists_.waitFor(count, 5s); }

 private:
  kalvex::testing::WaitingList<List> lists_;
};

struct Directories {
  testing::TempDir root;
  fs::path data = root.path() / "data";
  fs::path sockets = root.path() / "run" / "kalvex-os";
  Directories() {
    fs::create_directories(data);
    fs::create_directories(sockets.parent_path());
  }
};

// A first instance on fresh directories, with what it receives.
struct FirstInstance {
  Directories dirs;
  Received received;
  InstanceController controller{dirs.data, dirs.sockets};
  FirstInstance() { controller.onSecondInstance(std::ref(received)); }
};

// Sends raw bytes to the first instance and returns its answer.
sockaddr_un addressOf(const fs::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  return address;
}

// Connects `fd` to the first instance; false when it cannot.
bool connectTo(int fd, const fs::path& socketPath) {
  const sockaddr_un address = addressOf(socketPath);
  return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string rawExchange(const fs::path& socketPath, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (!connectTo(fd, socketPath)) {
    close(fd);
    return "(no connection)";
  }
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

TEST(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheFirstInOrderAndWhole) {
  Directories dirs;
  Received received;
  auto first = std::make_unique<InstanceController>(dirs.data, dirs.sockets);
  first->onSecondInstance(std::ref(received));
  ASSERT_TRUE(first->checkFirstInstance({"--env-file", "a.env"}));
  ASSERT_TRUE(first->listening());
  EXPECT_EQ(modeOf(dirs.sockets), 0700U);

  const List arguments{"kalvex://open?share=s&user=u&asset=a", "zwölf ✓ 日本"};
  const List second{"x"};
  for (const List& list : {arguments, second}) {
    InstanceController later(dirs.data, dirs.sockets);
    EXPECT_FALSE(later.checkFirstInstance(list));
  }
  EXPECT_EQ(received.waitFor(2), (std::vector<List>{arguments, second}));

  // Once the first has gone, the next start is first again, on the same socket path.
  const fs::path socketPath = first->socketPath();
  first.reset();
  EXPECT_FALSE(fs::exists(socketPath)) << "the first removes its socket on the way out";
  InstanceController next(dirs.data, dirs.sockets);
  EXPECT_TRUE(next.checkFirstInstance({}));
  EXPECT_EQ(next.socketPath(), socketPath);
}

// A socket folder an older version (or anyone's umask) left open to others is made private
// before the socket is put in it; so is the lock file, and a link planted at the lock file's
// path is never followed: the start fails and the link's target stays as it was.
TEST(SingleInstanceTest, AnOpenSocketFolderIsMadePrivateAndALinkAtTheLockPathIsNotFollowed) {
  {
    Directories dirs;
    fs::create_directories(dirs.sockets);
    fs::permissions(dirs.sockets, fs::perms(0755));
    InstanceController first(dirs.data, dirs.sockets);
    ASSERT_TRUE(first.checkFirstInstance({}));
    EXPECT_EQ(modeOf(dirs.sockets), 0700U);
  }
  Directories dirs;
  const fs::path target = dirs.root.path() / "someone-elses.txt";
  std::ofstream(target) << "keep me";
  fs::permissions(target, fs::perms(0644));
  fs::create_symlink(target, dirs.data / DataDirectoryLock::kFileName);
  EXPECT_THROW(DataDirectoryLock lock(dirs.data), std::system_error);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_EQ(modeOf(target), 0644U);
  EXPECT_TRUE(fs::is_symlink(dirs.data / DataDirectoryLock::kFileName));
}

TEST(SingleInstanceTest, MessagesOverTheLimitOrNotAListOfTextsAreRefusedAndListeningGoesOn) {
  FirstInstance instance;
  InstanceController& first = instance.controller;
  Received& received = instance.received;
  ASSERT_TRUE(first.checkFirstInstance({}));

  const std::string atLimit = "[\"" + std::string(InstanceController::kMaxMessageBytes - 4, 'a') + "\"]";
  ASSERT_EQ(atLimit.size(), InstanceController::kMaxMessageBytes);
  const std::pair<std::string, std::string> cases[] = {
      {"[\"" + std::string(InstanceController::kMaxMessageBytes, 'a') + "\"]", "error: the message is longer than"},
      {"{\"a\": 1}", "error: the message is not a list of texts"},
      {"[\"a\", 2]", "error: the message is not a list of texts"},
      {"[\"a\", null]", "error: the message is not a list of texts"},
      {"[\"a\"", "error: the message is not JSON"},
      {"", "error: the message is not JSON"},
      {"[\"\xff\xfe\"]", "error: the message is not JSON"},
  };
  for (const auto& [message, answer] : cases) {
    EXPECT_TRUE(rawExchange(first.socketPath(), message).starts_with(answer)) << message.substr(0, 40);
  }
  EXPECT_EQ(rawExchange(first.socketPath(), atLimit), "ok\n");
  EXPECT_EQ(rawExchange(first.socketPath(), "[]"), "ok\n");
  const auto lists = received.waitFor(2);
  ASSERT_EQ(lists.size(), 2U) << "only the two good messages arrive";
  EXPECT_EQ(lists[0].at(0).size(), InstanceController::kMaxMessageBytes - 4);
  EXPECT_TRUE(lists[1].empty());

  // A later start whose own list is too long is told so at once.
  InstanceController later(instance.dirs.data, instance.dirs.sockets);
  try {
    later.checkFirstInstance({std::string(InstanceController::kMaxMessageBytes, 'b')});
    FAIL() << "a list over the limit was handed over";
  } catch (const HandOverError& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
}

// A socket connected to the first instance that sends nothing.
int idleConnection(const fs::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  connectTo(fd, socketPath);
  return fd;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(SingleInstanceTest, IdleClientsAndAnExhaustedProcessNeitherSpinNorFloodTheLog) {
  FirstInstance instance;
  InstanceController& first = instance.controller;
  Received& received = instance.received;
  ASSERT_TRUE(first.checkFirstInstance({}));
  ::testing::internal::CaptureStderr();

  // More idle connections than are served at once: closed past the time limit, without a line each.
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(idleConnection(first.socketPath()));
  std::this_thread::sleep_for(InstanceController::kAnswerTimeout + 500ms);
  for (int fd : idle) close(fd);
  EXPECT_EQ(rawExchange(first.socketPath(), "[\"after idle\"]"), "ok\n");

  // Out of descriptors: the listener cannot accept, and pauses instead of retrying at once.
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) waiting.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  const int highest = dup(0);
  close(highest);
  rlimit exhausted = before;
  exhausted.rlim_cur = static_cast<rlim_t>(highest);  // every descriptor from here on is refused
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
  for (int fd : waiting) connectTo(fd, first.socketPath());
  const double cpuBefore = cpuSeconds();
  std::this_thread::sleep_for(1s);
  const double spent = cpuSeconds() - cpuBefore;
  setrlimit(RLIMIT_NOFILE, &before);
  for (int fd : waiting) close(fd);
  EXPECT_LT(spent, 0.5) << "the listener spun while out of descriptors";

  EXPECT_EQ(rawExchange(first.socketPath(), "[\"after exhaustion\"]"), "ok\n");
  EXPECT_EQ(received.waitFor(2), (std::vector<List>{{"after idle"}, {"after exhaustion"}}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("was not finished"), std::string::npos) << log.substr(0, 400);
  size_t pauses = 0;
  for (size_t at = 0; (at = log.find("cannot accept", at)) != std::string::npos; ++at) ++pauses;
  EXPECT_GE(pauses, 1u) << log.substr(0, 400);
  EXPECT_LE(pauses, 2u) << log.substr(0, 400);
}

// Hand-overs served at once are bounded (64): a connection past the bound is closed at once
// instead of holding a descriptor until its time limit.
TEST(SingleInstanceTest, AConnectionPastTheHandOversServedAtOnceIsClosedAtOnce) {
  FirstInstance instance;
  ASSERT_TRUE(instance.controller.checkFirstInstance({}));
  const fs::path path = instance.controller.socketPath();
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) idle.push_back(idleConnection(path));
  std::this_thread::sleep_for(200ms);  // all taken in
  const int late = idleConnection(path);
  const auto start = std::chrono::steady_clock::now();
  char byte = 0;
  EXPECT_EQ(::read(late, &byte, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, InstanceController::kAnswerTimeout / 2);
  close(late);
  for (int fd : idle) close(fd);
  // Once those have ended, hand-overs are served again.
  std::string answer;
  for (int i = 0; i < 100 && (answer = rawExchange(path, "[\"after\"]")) != "ok\n"; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(answer, "ok\n");
}

// Whether the other side closes `fd` before `deadline`; what comes before is dropped.
bool closedBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char byte = 0;
    if (::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return true;
  }
}

// A connection that sends nothing is closed by the first instance at the time limit: as many of
// them as are served at once, left open by their peers, hold off a later start's hand-over only
// until then.
TEST(SingleInstanceTest, ConnectionsThatSendNothingAreClosedAtTheTimeLimitAndLaterStartsHandOver) {
  FirstInstance instance;
  ASSERT_TRUE(instance.controller.checkFirstInstance({}));
  std::vector<int> silent;
  for (int i = 0; i < 64; ++i) silent.push_back(idleConnection(instance.controller.socketPath()));
  const auto deadline = std::chrono::steady_clock::now() + InstanceController::kAnswerTimeout + 3s;
  size_t closed = 0;
  for (int fd : silent) closed += closedBefore(fd, deadline);
  EXPECT_EQ(closed, silent.size());
  InstanceController later(instance.dirs.data, instance.dirs.sockets);
  bool first = true;
  EXPECT_NO_THROW(first = later.checkFirstInstance({"after"}));
  EXPECT_FALSE(first);
  EXPECT_EQ(instance.received.waitFor(1), (std::vector<List>{{"after"}}));
  for (int fd : silent) close(fd);
}

TEST(SingleInstanceTest, AStaleSocketIsReplacedOnlyByTheLockHolder) {
  Directories dirs;
  fs::create_directories(dirs.sockets);
  const fs::path socketPath = InstanceController(dirs.data, dirs.sockets).socketPath();
  {
    // A dead instance's socket: bound, never unlinked, nobody listening.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(socketPath);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
  }
  ASSERT_TRUE(fs::exists(socketPath));

  Received received;
  InstanceController first(dirs.data, dirs.sockets);
  first.onSecondInstance(std::ref(received));
  ASSERT_TRUE(first.checkFirstInstance({}));
  EXPECT_TRUE(first.listening());
  EXPECT_EQ(modeOf(socketPath), 0600U);
  InstanceController later(dirs.data, dirs.sockets);
  EXPECT_FALSE(later.checkFirstInstance({"after"}));
  EXPECT_EQ(received.waitFor(1), (std::vector<List>{{"after"}}));
}

TEST(SingleInstanceTest, ALockHolderThatDoesNotAnswerMakesALaterStartFailWithinTheTimeLimit) {
  Directories dirs;
  // The data directory is locked, but nobody listens (a hung or foreign holder).
  DataDirectoryLock holder(dirs.data);
  InstanceController later(dirs.data, dirs.sockets);
  const auto start = std::chrono::steady_clock::now();
  try {
    later.checkFirstInstance({"x"});
    FAIL() << "the start neither failed nor handed over";
  } catch (const HandOverError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("already running"), std::string::npos) << text;
    EXPECT_NE(text.find("did not take the arguments within 2 s"), std::string::npos) << text;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 4s);
}

TEST(SingleInstanceTest, ListsAreWrittenInTheirTextFormWithControlCharactersEscaped) {
  EXPECT_EQ(argumentListText({}), "[]");
  EXPECT_EQ(argumentListText({"a", "b"}), "[a, b]");
  EXPECT_EQ(argumentListText({"line\nforged", "\x1b[2J"}), "[line\\nforged, \\x1b[2J]");
}

}  // namespace
}  // namespace kalvex::service

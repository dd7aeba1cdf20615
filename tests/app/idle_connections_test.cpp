// Clients that open connections and send nothing, or too little, cannot lock others out of the
// real executable: it raises its open-files limit, answers health beside 1,100 idle connections
// (started with the common soft limit of 1,024), closes idle and slow connections after their
// times (short ones here, from the settings), keeps a websocket stream that is read, and out of
// descriptors altogether neither spins nor stops accepting.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "app/store_calls.h"
#include "server/support/http_call.h"
#include "server/support/websocket_client.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The short times of these tests, and the settings that set them: each differs from the others,
// so that a connection closed by the wrong one is told apart.
constexpr auto kHeaderTime = 4s, kKeepAlive = 6s, kBodyStall = 2s;
const std::string kShortTimes = testing::kEnv + "requestHeaderSeconds=4\nkeepAliveSeconds=6\nbodyStallSeconds=2\n";

// This test process needs room for its own end of every connection.
void raiseOwnLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::function<void()> openFilesLimit(rlim_t soft, std::optional<rlim_t> hard = std::nullopt) {
  return [soft, hard] {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = soft;
    if (hard) limit.rlim_max = *hard;
    setrlimit(RLIMIT_NOFILE, &limit);
  };
}

// A client connection whose end (a close or reset by the service) is noticed when it comes.
struct Client {
  int fd = -1;
  Clock::time_point since;  // when the service's time for it started
  std::optional<Clock::time_point> closed;

  Client(unsigned port, const std::string& sent = {}) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
    since = Clock::now();
    if (!sent.empty()) send(sent);
  }
  ~Client() { close(fd); }
  Client(Client&& other) noexcept : fd(std::exchange(other.fd, -1)), since(other.since), closed(other.closed) {}
  Client(const Client&) = delete;

  void send(const std::string& bytes) const { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Reads what has come; notes the end when the service closed.
  void take() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (!closed) closed = Clock::now();
      return;
    }
  }
  double secondsOpen() const { return std::chrono::duration<double>(*closed - since).count(); }
};

// Watches every client until all are closed or `deadline` passes; `tick` runs every 50 ms.
void watch(std::vector<Client*> clients, Clock::time_point deadline, const std::function<void()>& tick = [] {}) {
  for (;;) {
    std::vector<pollfd> open;
    std::vector<Client*> owners;
    for (Client* c : clients) {
      if (c->closed) continue;
      open.push_back({c->fd, POLLIN, 0});
      owners.push_back(c);
    }
    if (open.empty() || Clock::now() >= deadline) return;
    poll(open.data(), open.size(), 50);
    for (size_t i = 0; i < open.size(); ++i) {
      if (open[i].revents != 0) owners[i]->take();
    }
    tick();
  }
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The soft limit of open files in force for a process, from /proc.
std::string openFilesLine(pid_t pid) {
  std::istringstream limits(readText("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.starts_with("Max open files")) return line;
  }
  return {};
}

// Processor time a process has used so far, in seconds.
double cpuSeconds(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Clock::duration timedHealth(unsigned port, long& status) {
  const auto start = Clock::now();
  status = server::testing::httpCall(port, "GET", "/.well-known/health", {}, "", 10s).status;
  return Clock::now() - start;
}

TEST(IdleConnections, HealthAnswersBeside1100IdleConnectionsAndIdleOrSlowOnesAreClosedAfterTheirTimes) {
  raiseOwnLimit();
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), kShortTimes, KALVEX_OS_BINARY, {}, {}, openFilesLimit(1024));
  const auto portText = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(portText) << service.output();
  const auto port = static_cast<unsigned>(std::stoul(*portText));
  // Started with 1,024, it runs with the hard limit.
  const std::string limits = openFilesLine(service.pid());
  EXPECT_EQ(limits.find(" 1024 "), std::string::npos) << limits;

  std::vector<Client> idle;
  idle.reserve(1100);
  for (int i = 0; i < 1100; ++i) idle.emplace_back(port);
  Clock::duration slowest{};
  for (int i = 0; i < 20; ++i) {
    long status = 0;
    slowest = std::max(slowest, timedHealth(port, status));
    EXPECT_EQ(status, 200);
  }
  std::vector<Client*> idleOnes;
  for (auto& c : idle) idleOnes.push_back(&c);
  watch(idleOnes, Clock::now());
  size_t closedEarly = 0;
  for (const auto& c : idle) closedEarly += c.closed.has_value();
  ASSERT_EQ(closedEarly, 0u) << "the probes were not made beside 1,100 open connections (a slow machine?)";
  // Generous for a loaded machine; before, every probe timed out.
  EXPECT_LT(slowest, 1s) << "health waited behind the idle connections";
  std::printf("slowest of 20 health probes beside 1,100 idle connections: %.1f ms\n",
              std::chrono::duration<double, std::milli>(slowest).count());

  // The slow ones: a head trickling in a line a second, a body that stops, a connection idle
  // after one request, and a websocket stream that is read.
  Client trickle(port, "GET /.well-known/health HTTP/1.1\r\nHost: localhost\r\n");
  Client stalled(port, "POST /assets/create HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                       "Content-Length: 100\r\n\r\n{\"type\":");
  Client kept(port, "GET /.well-known/health HTTP/1.1\r\nHost: localhost\r\n\r\n");
  {
    char answer[512];
    const ssize_t n = recv(kept.fd, answer, sizeof answer, 0);  // blocking: the answer comes at once
    ASSERT_GT(n, 0);
    ASSERT_TRUE(std::string(answer, static_cast<size_t>(n)).starts_with("HTTP/1.1 200")) << std::string(answer, static_cast<size_t>(n));
    kept.since = Clock::now();
  }
  server::asio::io_context io;
  server::testing::ClientSocket ws(io);
  ws.next_layer().connect({server::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)});
  ws.handshake("localhost:" + *portText, "/assets/stream");
  EXPECT_NO_THROW(server::testing::readTextWithin(io, ws, "the stream's first message"));

  auto lastLine = Clock::now();
  std::vector<Client*> all = idleOnes;
  all.insert(all.end(), {&trickle, &stalled, &kept});
  watch(all, Clock::now() + 15s, [&] {
    if (!trickle.closed && Clock::now() - lastLine >= 1s) {
      trickle.send("X-Line: " + std::to_string(Clock::now().time_since_epoch().count()) + "\r\n");
      lastLine = Clock::now();
    }
  });

  const double header = std::chrono::duration<double>(kHeaderTime).count();
  double earliest = 1e9, latest = 0;
  for (const auto& c : idle) {
    ASSERT_TRUE(c.closed) << "an idle connection was never closed";
    earliest = std::min(earliest, c.secondsOpen());
    latest = std::max(latest, c.secondsOpen());
  }
  std::printf("idle connections closed after %.2f to %.2f s\n", earliest, latest);
  EXPECT_GE(earliest, header - 0.3);
  EXPECT_LT(latest, header + 1.5);
  const struct {
    const char* name;
    const Client& client;
    std::chrono::seconds time;
  } slow[] = {{"trickling head", trickle, kHeaderTime}, {"stalled body", stalled, kBodyStall}, {"idle after a request", kept, kKeepAlive}};
  for (const auto& s : slow) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.client.closed) << "never closed";
    const double expected = std::chrono::duration<double>(s.time).count();
    EXPECT_GE(s.client.secondsOpen(), expected - 0.3);
    EXPECT_LT(s.client.secondsOpen(), expected + 1.5);
  }
  // The stream is still open: nothing to read and no close.
  char peek;
  const ssize_t n = recv(ws.next_layer().native_handle(), &peek, 1, MSG_PEEK | MSG_DONTWAIT);
  EXPECT_TRUE(n < 0 && errno == EAGAIN) << "the websocket stream was closed";
  long status = 0;
  timedHealth(port, status);
  EXPECT_EQ(status, 200);
}

// With no descriptor left to take (the hard limit is the soft one), connections wait in the
// queue: the loop rests between tries instead of spinning, and takes them once the idle ones
// before them have been closed.
TEST(IdleConnections, OutOfDescriptorsTheListenerNeitherSpinsNorStopsAccepting) {
  raiseOwnLimit();
  testing::TempDir home;
  testing::ServiceProcess service(home.path(), kShortTimes, KALVEX_OS_BINARY, {}, {}, openFilesLimit(160, 160));
  const auto portText = service.waitFor(R"(Serving data on port (\d+))");
  ASSERT_TRUE(portText) << service.output();
  const auto port = static_cast<unsigned>(std::stoul(*portText));

  std::vector<Client> idle;
  idle.reserve(200);
  for (int i = 0; i < 200; ++i) idle.emplace_back(port);
  ASSERT_TRUE(service.waitFor("Cannot accept connections", 5s)) << service.output();
  const double before = cpuSeconds(service.pid());
  std::this_thread::sleep_for(1s);
  const double used = cpuSeconds(service.pid()) - before;
  std::printf("processor time used in 1 s out of descriptors: %.2f s\n", used);
  EXPECT_LT(used, 0.3) << "the listener spins";

  long status = 0;
  const auto took = timedHealth(port, status);
  EXPECT_EQ(status, 200) << service.output();
  EXPECT_LT(took, kHeaderTime * 2 + 2s);
  EXPECT_TRUE(service.waitFor("Accepting connections again", 1s)) << service.output();
}

}  // namespace
}  // namespace kalvex::service

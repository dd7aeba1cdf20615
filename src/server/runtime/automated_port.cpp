/*
 * Finds which ports of the loopback block nothing listens on by attempting a TCP connect to each
 * one. probe does this synchronously, one port after another, with a per-port timeout. available
 * runs the same probe on a detached thread and delivers the sorted free list to the awaiting
 * coroutine through a LoopFuture set on its executor, so the loop is not blocked while up to 100
 * ports time out.
 */
#include "server/runtime/automated_port.h"

#include "common/loop/loop_future.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace kalvex::server {

namespace {

// Whether something accepts a TCP connection at host:port within the timeout.
bool inUse(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
  // Non-blocking, so connect returns EINPROGRESS and poll bounds the wait by the timeout.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A socket or address failure reports the port as not in use, so probe lists it as free.
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    ::close(fd);
    return false;
  }
  bool connected = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // A result of 0 means the timeout passed; the port then counts as free.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      // SO_ERROR holds the outcome of the pending connect; a refused port reports a nonzero error
      // here.
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return connected;
}

}  // namespace

const std::string& AutomatedPort::ipV4() {
  static const std::string address = "127.0.0.1";
  return address;
}

uint16_t AutomatedPort::base() {
#ifdef __linux__
  return 5323;
#else
  return 1000;
#endif
}

std::vector<uint16_t> AutomatedPort::candidates(uint16_t base) {
  std::vector<uint16_t> ports;
  // With base 5323 this yields 5323 through 5422.
  for (int i = 0; i < kCandidateCount; ++i) ports.push_back(static_cast<uint16_t>(base + i));
  return ports;
}

std::vector<uint16_t> AutomatedPort::probe(const std::string& host, const std::vector<uint16_t>& ports,
                                           std::chrono::milliseconds timeout) {
  std::vector<uint16_t> free;
  for (uint16_t port : ports) {
    if (!inUse(host, port, timeout)) free.push_back(port);
  }
  // Sorted so callers get ascending ports whatever order they passed.
  std::sort(free.begin(), free.end());
  return free;
}

namespace {

// Plain function on purpose: GCC 12 mishandles closures built inside a coroutine body.
void startProbe(LoopFuture<std::vector<uint16_t>> result, asio::any_io_executor loop,
                std::vector<uint16_t> ports) {
  // The work guard keeps the loop's executor from running out of work while the thread probes; it
  // is released after the result is posted.
  std::thread([result, ports = std::move(ports), work = asio::make_work_guard(loop)]() mutable {
    auto free = AutomatedPort::probe(AutomatedPort::ipV4(), ports);
    asio::post(work.get_executor(), [result, free = std::move(free)]() mutable { result.setValue(std::move(free)); });
    work.reset();
  }).detach();
}

}  // namespace

Task<std::vector<uint16_t>> AutomatedPort::available(std::vector<uint16_t> ports) {
  LoopFuture<std::vector<uint16_t>> result;
  startProbe(result, co_await asio::this_coro::executor, std::move(ports));
  std::vector<uint16_t> free = co_await result.get();
  co_return free;
}

}  // namespace kalvex::server

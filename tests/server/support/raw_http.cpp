/*
 * Drives plain TCP sockets against a loopback listener, reading nothing of HTTP beyond the status
 * line. rawExchange uses one non-blocking socket and a single poll loop that sends and receives at
 * once, so a server that answers or closes before taking the whole request is still observed; it
 * half-closes its side once everything is sent and ends when the server closes. RawConnection
 * instead keeps a blocking socket across calls: the constructor connects and sends, then write,
 * read, readSome and closesWithin act on the same descriptor until the destructor closes it.
 */
#include "server/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kalvex::server::testing {

// The three characters after the exact prefix "HTTP/1.1 " are parsed: "HTTP/1.1 404 Not Found"
// gives 404, while an "HTTP/1.0" line or fewer than 12 bytes give 0.
int RawExchange::status() const {
  if (received.rfind("HTTP/1.1 ", 0) != 0 || received.size() < 12) return 0;
  return std::stoi(received.substr(9, 3));
}

RawExchange rawExchange(unsigned port, const std::string& request, std::chrono::seconds deadline) {
  // Being non-blocking, connect returns at once and its completion shows up as POLLOUT in the loop
  // below.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // completes in poll below

  RawExchange out;
  // One deadline covers connecting, sending and reading together; each poll waits only the time
  // that is left.
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool writing = true;
  char buffer[16 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::close(fd);
      throw std::runtime_error("The server neither answered nor closed within " + std::to_string(deadline.count()) +
                               " s (sent " + std::to_string(out.sent) + " bytes, received " +
                               std::to_string(out.received.size()) + ")");
    }
    // POLLOUT is asked for only while bytes remain to send; afterwards only input, hangup or error
    // wake the poll.
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    // A poll that times out or is interrupted loops back to the deadline check, which ends it.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    // Reading comes before writing, so an early answer is collected while the request is still
    // going out; on hangup or error recv reports end of stream or the error and the loop ends.
    if (p.revents & POLLIN || p.revents & (POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        out.received.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // EAGAIN or EINTR is a spurious wake-up; the loop falls through to writing.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;  // closed or reset
    }
    if (writing && (p.revents & POLLOUT)) {
      // MSG_NOSIGNAL turns a send to a reset connection into an EPIPE error instead of a SIGPIPE
      // that would end the test process.
      const ssize_t n = ::send(fd, request.data() + out.sent, request.size() - out.sent, MSG_NOSIGNAL);
      if (n > 0) out.sent += static_cast<size_t>(n);
      // A hard send error stops writing but not reading, so what the server sent before resetting
      // is still collected and `sent` counts what it took.
      if (n < 0 && errno != EAGAIN && errno != EINTR) writing = false;
      // With the whole request out, the write side is shut down so a server reading to end of
      // stream sees it; reading goes on until the server closes.
      if (out.sent == request.size()) {
        writing = false;
        ::shutdown(fd, SHUT_WR);
      }
    }
  }
  ::close(fd);
  return out;
}

RawConnection::RawConnection(unsigned port, const std::string& request, bool systemBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket() failed");
  // SO_RCVBUF is set before connect so the connection starts with the small window; the kernel may
  // adjust the figure it is given.
  const int small = 16 * 1024;
  if (!systemBuffer) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  timeval limit{10, 0};  // no step waits for ever
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  // A constructor that throws never reaches the destructor, so the descriptor is closed here
  // before throwing; the same holds for the write failure below.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect() failed");
  }
  try {
    write(request);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

void RawConnection::write(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // Zero or an error, an expired SO_SNDTIMEO included, throws; bytes already sent stay sent.
    if (n <= 0) throw std::runtime_error("send() failed");
    sent += static_cast<size_t>(n);
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

// Each recv asks only for what is still missing, so no byte beyond `bytes` is taken from the
// socket; on close, error or deadline it returns short, e.g. read(100) with 60 bytes before a
// close gives those 60.
std::string RawConnection::read(size_t bytes, std::chrono::seconds deadline) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + deadline;
  char buffer[16 * 1024];
  while (out.size() < bytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A timed-out or interrupted poll loops back to the deadline check.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, bytes - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// One poll with the whole deadline, then one recv; a timeout and a close by the server both give
// an empty string, so the result alone cannot tell them apart.
std::string RawConnection::readSome(size_t most, std::chrono::seconds deadline) {
  pollfd p{fd_, POLLIN, 0};
  // The deadline is converted to poll's milliseconds: 10 s becomes 10000.
  if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(deadline).count())) <= 0) return {};
  std::string out(most, '\0');
  const ssize_t n = ::recv(fd_, out.data(), most, 0);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Drains and drops whatever arrives in 64 KiB reads, so a server blocked on a full buffer can go
// on writing and then close; true on end of stream or a hard error such as a reset, false when the
// deadline passes with the connection still open.
bool RawConnection::closesWithin(std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  char buffer[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

}  // namespace kalvex::server::testing

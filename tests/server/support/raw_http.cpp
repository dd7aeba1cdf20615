#include "server/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kalvex::server::testing {

int RawExchange::status() const {
  if (received.rfind("HTTP/1.1 ", 0) != 0 || received.size() < 12) return 0;
  return std::stoi(received.substr(9, 3));
}

RawExchange rawExchange(unsigned port, const std::string& request, std::chrono::seconds deadline) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);  // completes in poll below

  RawExchange out;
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
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (p.revents & POLLIN || p.revents & (POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        out.received.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;  // closed or reset
    }
    if (writing && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, request.data() + out.sent, request.size() - out.sent, MSG_NOSIGNAL);
      if (n > 0) out.sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) writing = false;
      if (out.sent == request.size()) {
        writing = false;
        ::shutdown(fd, SHUT_WR);
      }
    }
  }
  ::close(fd);
  return out;
}

}  // namespace kalvex::server::testing

#include "server/http/peer_reading.h"

// The kernel's own socket diagnostics and its struct tcp_info, which is longer than the C
// library's (this file is built apart from its neighbours, which take the C library's).
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

// A socket of this machine, as the kernel's socket diagnostics find it.
struct DiagnosticsRequest {
  nlmsghdr head;
  inet_diag_req_v2 request;
};

// The peer's socket is found by its own ends, which are ours the other way round.
bool namePeersSocket(int fd, inet_diag_req_v2& request) {
  sockaddr_storage ours{}, theirs{};
  socklen_t oursSize = sizeof ours, theirsSize = sizeof theirs;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &oursSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirsSize) != 0 || ours.ss_family != theirs.ss_family) {
    return false;
  }
  inet_diag_sockid& id = request.id;
  auto name = [&id](uint16_t ownPort, uint16_t peerPort, const void* own, const void* peer, size_t size) {
    id.idiag_sport = peerPort;
    id.idiag_dport = ownPort;
    std::memcpy(id.idiag_src, peer, size);
    std::memcpy(id.idiag_dst, own, size);
  };
  if (ours.ss_family == AF_INET) {
    const auto& own = reinterpret_cast<const sockaddr_in&>(ours);
    const auto& peer = reinterpret_cast<const sockaddr_in&>(theirs);
    name(own.sin_port, peer.sin_port, &own.sin_addr, &peer.sin_addr, sizeof own.sin_addr);
  } else if (ours.ss_family == AF_INET6) {
    const auto& own = reinterpret_cast<const sockaddr_in6&>(ours);
    const auto& peer = reinterpret_cast<const sockaddr_in6&>(theirs);
    name(own.sin6_port, peer.sin6_port, &own.sin6_addr, &peer.sin6_addr, sizeof own.sin6_addr);
  } else {
    return false;
  }
  request.sdiag_family = static_cast<uint8_t>(ours.ss_family);
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = ~0u;
  request.idiag_ext = 1 << (INET_DIAG_INFO - 1);
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return true;
}

// What the answer about one socket tells of its program's reading: the bytes it received less
// those still unread in its buffer.
std::optional<uint64_t> bytesReadIn(const char* answer, ssize_t size) {
  const auto* head = reinterpret_cast<const nlmsghdr*>(answer);
  if (size < static_cast<ssize_t>(sizeof(nlmsghdr)) || !NLMSG_OK(head, static_cast<size_t>(size)) ||
      head->nlmsg_type != SOCK_DIAG_BY_FAMILY || head->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
  auto left = static_cast<unsigned>(head->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
  const auto* attribute =
      reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(socket) + NLMSG_ALIGN(sizeof(inet_diag_msg)));
  constexpr size_t kReceivedAt = offsetof(tcp_info, tcpi_bytes_received);
  for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    if (attribute->rta_type != INET_DIAG_INFO) continue;
    if (RTA_PAYLOAD(attribute) < kReceivedAt + sizeof(uint64_t)) return std::nullopt;
    uint64_t received = 0;
    std::memcpy(&received, static_cast<const char*>(RTA_DATA(attribute)) + kReceivedAt, sizeof received);
    return received - socket->idiag_rqueue;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> peerBytesRead(int fd) {
  DiagnosticsRequest ask{};
  if (!namePeersSocket(fd, ask.request)) return std::nullopt;
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  const int diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  std::optional<uint64_t> read;
  int failure = diagnostics < 0 ? errno : 0;
  if (diagnostics >= 0) {
    alignas(nlmsghdr) char answer[8192];
    // The kernel answers while it takes the request: the answer is there once send returns.
    if (::send(diagnostics, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
      read = bytesReadIn(answer, ::recv(diagnostics, answer, sizeof answer, MSG_DONTWAIT));
    } else {
      failure = errno;
    }
    ::close(diagnostics);
  }
  // A system without the diagnostics (no module, a filter on netlink) judges a slow reader by
  // what its kernel takes alone; said once. A peer already gone is no such failure.
  static std::atomic<bool> told{false};
  if (failure != 0 && failure != EMFILE && failure != ENFILE && !told.exchange(true)) {
    spdlog::debug("The reading of a connection's peer cannot be seen here ({}): a slow reader is judged by what its "
                  "kernel takes alone", std::strerror(failure));
  }
  return read;
}

bool PeerReading::readSinceLastLook() {
  const std::optional<uint64_t> now = peerBytesRead(fd_);
  const bool read = now && read_ && *now > *read_;
  if (now) read_ = now;
  return read;
}

}  // namespace kalvex::server

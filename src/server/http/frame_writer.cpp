#include "server/http/frame_writer.h"

#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "server/http/peer_reading.h"

namespace kalvex::server {

FrameHead frameHead(uint8_t opcode, bool fin, bool compressed, uint64_t length) {
  FrameHead head;
  head.size = 2;
  head.bytes[0] = static_cast<uint8_t>((fin ? 0x80 : 0) | (compressed ? 0x40 : 0) | opcode);
  if (length <= 125) {
    head.bytes[1] = static_cast<uint8_t>(length);
  } else if (length <= 0xFFFF) {
    head.bytes[1] = 126;
    head.bytes[2] = static_cast<uint8_t>(length >> 8);
    head.bytes[3] = static_cast<uint8_t>(length);
    head.size = 4;
  } else {
    head.bytes[1] = 127;
    for (int i = 0; i < 8; ++i) head.bytes[2 + i] = static_cast<uint8_t>(length >> (8 * (7 - i)));
    head.size = 10;
  }
  return head;
}

bool boundUnsent(int fd) {
  const int bound = kUnsentBytes;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, sizeof bound) == 0;
}

bool closeAfterFrame(int fd, std::vector<iovec> rest, uint16_t code) {
  // The peer holds its buffer full: what the bound kept back may now take the room the kernel
  // has for it.
  const unsigned unbounded = UINT_MAX;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unbounded, sizeof unbounded);
  const std::array<char, 4> close{'\x88', '\x02', static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  rest.push_back(iovec{const_cast<char*>(close.data()), close.size()});
  size_t wanted = 0;
  for (const auto& part : rest) wanted += part.iov_len;
  if (rest.size() > IOV_MAX) return false;
  msghdr message{};
  message.msg_iov = rest.data();
  message.msg_iovlen = rest.size();
  return ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(wanted);
}

struct FrameWriter::Socket {
  int fd = -1;
  std::chrono::milliseconds stallLimit{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> pausing{false};
  std::optional<PeerReading> peer;  // touched on the thread alone
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

constexpr uint8_t kText = 1;
constexpr uint8_t kContinuation = 0;
// How long one wait for room in the socket's buffer lasts before the thread looks whether it
// should stop or the peer has stalled.
constexpr int kPollMillis = 200;

enum class Sent { kAll, kFailed, kStalled };

// Writes every byte `parts` name (advanced as they go out), counting them in `sent`. Progress is
// a byte the kernel takes, or one `peer` reads: while its kernel keeps its window shut, a slow
// reader is seen only there. It is looked at once a wait has lasted a poll (a reader that keeps
// up never waits that long).
Sent writeAll(int fd, const std::atomic<bool>& stopping, std::chrono::milliseconds stallLimit, PeerReading& peer,
              std::vector<iovec>& parts, size_t& sent) {
  auto progress = std::chrono::steady_clock::now();
  size_t next = 0;
  while (next < parts.size()) {
    const int count = static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX));
    msghdr message{};
    message.msg_iov = parts.data() + next;
    message.msg_iovlen = count;
    const ssize_t wrote = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Sent::kFailed;
      if (stopping.load()) return Sent::kFailed;
      // Our buffer is full: the peer has taken nothing since it last had room.
      if (stallLimit.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - progress >= std::chrono::milliseconds(kPollMillis) && peer.readSinceLastLook()) progress = now;
        if (now - progress >= stallLimit) return Sent::kStalled;
      }
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, kPollMillis) < 0 && errno != EINTR) return Sent::kFailed;
      if (room.revents & (POLLERR | POLLHUP | POLLNVAL)) return Sent::kFailed;
      continue;
    }
    progress = std::chrono::steady_clock::now();
    sent += static_cast<size_t>(wrote);
    for (size_t left = static_cast<size_t>(wrote); left > 0 && next < parts.size();) {
      iovec& part = parts[next];
      const size_t n = std::min(left, part.iov_len);
      part.iov_base = static_cast<char*>(part.iov_base) + n;
      part.iov_len -= n;
      left -= n;
      if (part.iov_len == 0) ++next;
    }
    while (next < parts.size() && parts[next].iov_len == 0) ++next;
  }
  return Sent::kAll;
}

}  // namespace

FrameWriter::Written FrameWriter::writeFrames(Socket& socket, size_t frameBytes, Batch& batch) {
  FrameWriter::Written written;
  size_t ready = 0;
  for (const auto& piece : batch.pieces) ready += piece.size();
  std::vector<iovec> parts;
  size_t piece = 0, at = 0;
  bool first = batch.first;
  for (;;) {
    // A frame of frameBytes goes out only when more follows it: the last frame carries the rest.
    const bool last = batch.last && ready <= frameBytes;
    if (!last && ready <= frameBytes) break;
    if (socket.pausing.load()) {
      written.paused = true;
      break;
    }
    const size_t bytes = last ? ready : frameBytes;
    const FrameHead head = frameHead(first ? kText : kContinuation, last, first && batch.deflated, bytes);
    parts.clear();
    parts.push_back(iovec{const_cast<uint8_t*>(head.bytes.data()), head.size});
    for (size_t left = bytes; left > 0;) {
      std::string& from = batch.pieces[piece];
      const size_t n = std::min(left, from.size() - at);
      if (n > 0) parts.push_back(iovec{from.data() + at, n});
      at += n;
      left -= n;
      if (at == from.size()) {
        ++piece;
        at = 0;
      }
    }
    size_t sent = 0;
    const Sent outcome = writeAll(socket.fd, socket.stopping, socket.stallLimit, *socket.peer, parts, sent);
    if (outcome != Sent::kAll) {
      written.stalled = outcome == Sent::kStalled;
      // writeAll left `parts` at the frame's first byte not written.
      if (written.stalled) {
        std::vector<iovec> rest;
        for (const auto& part : parts) {
          if (part.iov_len > 0) rest.push_back(part);
        }
        written.closeSent = closeAfterFrame(socket.fd, std::move(rest), kStalledCloseCode);
      }
      return written;
    }
    ready -= bytes;
    written.bytes += bytes;
    ++written.frames;
    first = false;
    if (last) break;
  }
  written.ok = true;
  // What no frame written took waits for the next batch.
  for (; piece < batch.pieces.size(); ++piece, at = 0) {
    if (at > 0) batch.pieces[piece].erase(0, at);
    written.rest.push_back(std::move(batch.pieces[piece]));
  }
  return written;
}

namespace {

size_t bytesOf(const std::deque<std::string>& pieces) {
  size_t bytes = 0;
  for (const auto& piece : pieces) bytes += piece.size();
  return bytes;
}

}  // namespace

FrameWriter::FrameWriter(asio::any_io_executor loop, int socket, size_t frameBytes, std::chrono::milliseconds stallLimit)
    : socket_(std::make_shared<Socket>()),
      frameBytes_(frameBytes),
      making_(std::make_shared<std::unique_ptr<Making>>()),
      thread_(std::move(loop)) {
  socket_->stallLimit = stallLimit;
  socket_->fd = ::dup(socket);
  if (socket_->fd < 0) throw std::system_error(errno, std::generic_category(), "The socket could not be duplicated");
  socket_->peer.emplace(socket_->fd);
}

FrameWriter::~FrameWriter() {
  socket_->stopping = true;
  ::shutdown(socket_->fd, SHUT_RDWR);
  // The thread's destructor, run next, waits for the write under way, which now fails at once.
}

struct FrameWriter::Making {
  std::shared_ptr<const BodyPieces> pieces;
  bool deflated = false;
  unsigned helpers = 0;
  size_t next = 0;               // the first piece not yet made
  std::deque<std::string> rest;  // made, not yet written
  bool first = true;             // no frame of the message has gone yet
};

FrameWriter::Written FrameWriter::makeAndWrite(Socket& socket, size_t frameBytes, std::unique_ptr<Making>& held) {
  FrameWriter::Written total;
  FrameWriter::Making& making = *held;
  const size_t count = making.pieces->count();
  for (;;) {
    // More pieces are made only once what a pause left has gone, down to a part of a frame.
    const size_t n = bytesOf(making.rest) > frameBytes ? 0 : std::min(piecesAtATime(making.helpers), count - making.next);
    FrameWriter::Batch batch;
    batch.first = making.first;
    batch.last = making.next + n == count;
    batch.deflated = making.deflated;
    batch.pieces = std::exchange(making.rest, {});
    if (n > 0) {
      std::vector<std::string> made =
          makePieces(*making.pieces, making.next, n, making.helpers);
      for (auto& piece : made) batch.pieces.push_back(std::move(piece));
    }
    making.next += n;
    FrameWriter::Written written = writeFrames(socket, frameBytes, batch);
    batch.pieces.clear();  // freed here, beside the loop
    total.bytes += written.bytes;
    total.frames += written.frames;
    if (written.frames > 0) making.first = false;
    making.rest = std::move(written.rest);
    if (!written.ok || (batch.last && !written.paused)) {
      total.ok = written.ok;
      total.stalled = written.stalled;
      total.closeSent = written.closeSent;
      held.reset();  // the message's pieces go here too
      return total;
    }
    if (socket.stopping.load()) return total;
    if (written.paused) {
      total.ok = true;
      total.paused = true;
      return total;
    }
  }
}

LoopFuture<FrameWriter::Written> FrameWriter::writeMade(std::shared_ptr<const BodyPieces> pieces, bool deflated,
                                                        unsigned helpers) {
  auto making = std::make_shared<Making>();
  making->pieces = std::move(pieces);
  making->deflated = deflated;
  making->helpers = helpers;
  return goOn(std::move(making));
}

LoopFuture<FrameWriter::Written> FrameWriter::resume() { return goOn(nullptr); }

LoopFuture<FrameWriter::Written> FrameWriter::goOn(std::shared_ptr<Making> begin) {
  // A pause asked for before now has been met: the loop has written its control frames.
  socket_->pausing = false;
  return thread_.run([socket = socket_, held = making_, frameBytes = frameBytes_, begin = std::move(begin)]() mutable {
    if (begin) {
      *held = std::make_unique<Making>(std::move(*begin));
      begin.reset();
    }
    if (!*held) return Written{};
    try {
      return makeAndWrite(*socket, frameBytes, *held);
    } catch (...) {
      held->reset();
      throw;
    }
  });
}

void FrameWriter::drop() {
  thread_.run([held = making_] {
    held->reset();
    return true;
  });
}

void FrameWriter::pause() { socket_->pausing = true; }

LoopFuture<FrameWriter::Written> FrameWriter::write(Batch batch) {
  socket_->pausing = false;
  return thread_.run([socket = socket_, frameBytes = frameBytes_, batch = std::move(batch)]() mutable {
    Written written = writeFrames(*socket, frameBytes, batch);
    // The pieces written go here, beside the loop.
    batch.pieces.clear();
    return written;
  });
}

}  // namespace kalvex::server

#include "server/http/frame_writer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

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

struct FrameWriter::Socket {
  int fd = -1;
  std::atomic<bool> stopping{false};
  std::atomic<bool> pausing{false};
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

constexpr uint8_t kText = 1;
constexpr uint8_t kContinuation = 0;
// How long one wait for room in the socket's buffer lasts before the thread looks whether it
// should stop (the connection's own time limits end a peer that stops reading).
constexpr int kPollMillis = 200;

// Writes every byte `parts` name (advanced as they go out); false when the connection failed.
bool writeAll(int fd, const std::atomic<bool>& stopping, std::vector<iovec>& parts) {
  size_t next = 0;
  while (next < parts.size()) {
    const int count = static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX));
    msghdr message{};
    message.msg_iov = parts.data() + next;
    message.msg_iovlen = count;
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (stopping.load()) return false;
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, kPollMillis) < 0 && errno != EINTR) return false;
      if (room.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    for (size_t left = static_cast<size_t>(sent); left > 0 && next < parts.size();) {
      iovec& part = parts[next];
      const size_t n = std::min(left, part.iov_len);
      part.iov_base = static_cast<char*>(part.iov_base) + n;
      part.iov_len -= n;
      left -= n;
      if (part.iov_len == 0) ++next;
    }
    while (next < parts.size() && parts[next].iov_len == 0) ++next;
  }
  return true;
}

FrameWriter::Written writeBatch(int fd, const std::atomic<bool>& stopping, size_t frameBytes, FrameWriter::Batch& batch) {
  FrameWriter::Written written;
  size_t ready = 0;
  for (const auto& piece : batch.pieces) ready += piece.size();
  // A frame of frameBytes goes out only when more follows it: the last frame carries the rest.
  std::vector<FrameHead> heads;
  std::vector<iovec> parts;
  size_t piece = 0, at = 0;
  bool first = batch.first;
  for (;;) {
    const bool last = batch.last && ready <= frameBytes;
    if (!last && ready <= frameBytes) break;
    const size_t bytes = last ? ready : frameBytes;
    heads.push_back(frameHead(first ? kText : kContinuation, last, first && batch.deflated, bytes));
    parts.push_back(iovec{nullptr, heads.back().size});  // pointed at its head below, once heads stop moving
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
    ready -= bytes;
    written.bytes += bytes;
    first = false;
    if (last) break;
  }
  written.frames = heads.size();
  size_t head = 0;
  for (auto& part : parts) {
    if (part.iov_base == nullptr) part.iov_base = heads[head++].bytes.data();
  }
  written.ok = writeAll(fd, stopping, parts);
  // What no whole frame took waits for the next batch.
  for (; piece < batch.pieces.size(); ++piece, at = 0) written.rest.append(batch.pieces[piece], at);
  return written;
}

}  // namespace

FrameWriter::FrameWriter(asio::any_io_executor loop, int socket, size_t frameBytes)
    : socket_(std::make_shared<Socket>()),
      frameBytes_(frameBytes),
      making_(std::make_shared<std::unique_ptr<Making>>()),
      thread_(std::move(loop)) {
  socket_->fd = ::dup(socket);
  if (socket_->fd < 0) throw std::system_error(errno, std::generic_category(), "The socket could not be duplicated");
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
  size_t next = 0;       // the first piece not yet made
  std::string rest;      // made, not yet in a whole frame
  bool first = true;     // no frame of the message has gone yet
};

FrameWriter::Written FrameWriter::makeAndWrite(Socket& socket, size_t frameBytes, std::unique_ptr<Making>& held) {
  FrameWriter::Written total;
  FrameWriter::Making& making = *held;
  const size_t count = making.pieces->count();
  for (;;) {
    const size_t n = std::min(piecesAtATime(making.helpers), count - making.next);
    FrameWriter::Batch batch;
    batch.first = making.first;
    batch.last = making.next + n == count;
    batch.deflated = making.deflated;
    if (!making.rest.empty()) batch.pieces.push_back(std::move(making.rest));
    making.rest.clear();
    if (n > 0) {
      std::vector<std::string> made =
          makePieces(*making.pieces, making.next, n, making.helpers);
      for (auto& piece : made) batch.pieces.push_back(std::move(piece));
    }
    making.next += n;
    FrameWriter::Written written = writeBatch(socket.fd, socket.stopping, frameBytes, batch);
    batch.pieces.clear();  // freed here, beside the loop
    total.bytes += written.bytes;
    total.frames += written.frames;
    if (written.frames > 0) making.first = false;
    making.rest = std::move(written.rest);
    if (!written.ok || batch.last) {
      total.ok = written.ok;
      held.reset();  // the message's pieces go here too
      return total;
    }
    if (socket.stopping.load()) return total;
    if (socket.pausing.load()) {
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
  return thread_.run([socket = socket_, frameBytes = frameBytes_, batch = std::move(batch)]() mutable {
    Written written = writeBatch(socket->fd, socket->stopping, frameBytes, batch);
    // The pieces written go here, beside the loop.
    batch.pieces.clear();
    return written;
  });
}

}  // namespace kalvex::server

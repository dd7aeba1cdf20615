// How far the program at the other end of a local connection has read, seen on its own socket.
//
// A websocket whose unsent bytes are bounded (frame_writer.h) sees nothing of a slow reader
// between the steps in which the reader's kernel opens its window again: on loopback a reader
// taking 20 KB/s in 4 KiB reads opened it by about 95 KB every five to six seconds, and the
// writer's own counters (bytes acknowledged, unsent, the peer's window) stood still meanwhile.
// The reader's socket is on this machine (the service answers 127.0.0.0/8 only), and the kernel's
// socket diagnostics tell how much of its received bytes its program has read: that count moving
// is the reader taking bytes.
#pragma once

#include <cstdint>
#include <optional>

namespace kalvex::server {

// The bytes that the program at the other end of TCP socket `fd` has read from its socket, when
// that socket is on this machine and the kernel tells; nothing otherwise. Never waits.
std::optional<uint64_t> peerBytesRead(int fd);

// Whether the peer of one socket reads, between one look and the next.
class PeerReading {
 public:
  explicit PeerReading(int fd) : fd_(fd) {}
  // Looks again: true when the peer has read bytes since the previous look (false at the first
  // look, and whenever its socket cannot be seen).
  bool readSinceLastLook();

 private:
  int fd_;
  std::optional<uint64_t> read_;
};

}  // namespace kalvex::server

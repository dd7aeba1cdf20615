// The frames of a long websocket message, written to its socket on a thread of the socket's own.
//
// A stream message of ten thousand assets is hundreds of megabytes: written on the loop, copying
// it into the kernel took the loop most of its time for as long as the client read. Here the
// loop hands over a batch of the message's pieces (a few megabytes) and goes on serving; the
// thread frames them, writes them and lets go of them (freeing many megabytes unmaps pages, which
// the loop need not pay for either). Between two batches the loop writes any control frame, so a
// pong or the close still goes between two frames of a message.
//
// The thread writes through a duplicate of the socket's descriptor: the socket may be closed on
// the loop meanwhile (its number then free for another connection) without the thread writing
// into whatever takes that number. Shutting the connection down ends a write under way at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "common/loop/serial_worker.h"

namespace kalvex::server {

// The head of a server frame (unmasked) whose payload is `length` bytes: its bytes and length.
struct FrameHead {
  std::array<uint8_t, 10> bytes{};
  size_t size = 0;
};
FrameHead frameHead(uint8_t opcode, bool fin, bool compressed, uint64_t length);

class FrameWriter {
 public:
  // Frames carry at most `frameBytes` of payload each. `socket` is the connection's descriptor,
  // duplicated here; the loop goes on reading from it.
  FrameWriter(asio::any_io_executor loop, int socket, size_t frameBytes);
  // Shuts the connection down, so that a write waiting for the peer ends, and waits for it.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // A stretch of a message: `pieces` joined follow whatever the batches before sent of it. `first`: the message starts here (its first frame is a text
  // frame, marked compressed when `deflated`). `last`: the message ends here.
  struct Batch {
    std::deque<std::string> pieces;
    bool first = false;
    bool last = false;
    bool deflated = false;
  };
  struct Written {
    bool ok = false;       // false: the connection failed or was shut down
    size_t bytes = 0;      // payload bytes written
    size_t frames = 0;     // frames written
    std::string rest;      // the bytes past the last whole frame, for the next batch (none when last)
  };
  // Writes every whole frame of `batch` (frames of frameBytes while more of the message follows;
  // with `last`, the rest in one final frame). Not a coroutine: GCC 12 mishandles a capturing
  // closure built inside one and handed on.
  LoopFuture<Written> write(Batch batch);

 private:
  struct Socket;
  std::shared_ptr<Socket> socket_;
  size_t frameBytes_;
  SerialWorker thread_;
};

}  // namespace kalvex::server

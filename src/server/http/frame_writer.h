// The frames of a long websocket message, written to its socket on a thread of the socket's own.
//
// A stream message of ten thousand assets is hundreds of megabytes: written on the loop, copying
// it into the kernel took the loop most of its time for as long as the client read. Here the
// loop hands over a batch of the message's pieces (a few megabytes) and goes on serving; the
// thread frames them, writes them and lets go of them (freeing many megabytes unmaps pages, which
// the loop need not pay for either). Between two batches the loop writes any control frame, so a
// pong or the close still goes between two frames of a message.
//
// A message whose pieces are made beside the loop (BodySource::handOver) is made here too, a few
// pieces at a time on threads beside this one, and written as they are made: the loop hands
// the whole message over once and waits for its end, whatever the collection's size. Frames go
// to the socket one at a time: a control frame to write asks the thread to pause after the frame
// it is writing (a pong so waits for at most one frame of the message); the loop writes it and
// lets the message go on.
//
// A peer that takes no byte for the stall limit while a frame waits for room ends the write: the
// rest of the frame and a close frame (1008) are put in the socket's buffer when they fit at
// once; the connection is then to end. A peer that keeps taking bytes, however slowly, is never
// cut: its kernel taking them or, while that kernel keeps its window shut, its program reading
// them (peer_reading.h).
//
// The thread writes through a duplicate of the socket's descriptor: the socket may be closed on
// the loop meanwhile (its number then free for another connection) without the thread writing
// into whatever takes that number. Shutting the connection down ends a write under way at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

#include "common/loop/serial_worker.h"
#include "server/http/body_pieces.h"

namespace kalvex::server {

// The head of a server frame (unmasked) whose payload is `length` bytes: its bytes and length.
struct FrameHead {
  std::array<uint8_t, 10> bytes{};
  size_t size = 0;
};
FrameHead frameHead(uint8_t opcode, bool fin, bool compressed, uint64_t length);

// How much of what is written to a websocket may wait unsent in the kernel. The kernel would
// otherwise take megabytes of a long message ahead of a slow reader, and a pong written after
// them would wait for all of them; this much is a few frames, and keeps a fast reader fed.
inline constexpr int kUnsentBytes = 128 * 1024;
// Bounds the unsent bytes of socket `fd` to kUnsentBytes; false when the system refuses.
bool boundUnsent(int fd);

// Ends the write of a frame to a peer that has stalled: the bound on unsent bytes is lifted, and
// `rest` (the frame's bytes not yet written) then a close frame with `code` are put in the
// socket's buffer if they fit there now, without waiting. Whether the close frame went whole.
bool closeAfterFrame(int fd, std::vector<iovec> rest, uint16_t code);

// The close code of a peer closed for taking nothing for the stall limit (a policy violation).
inline constexpr uint16_t kStalledCloseCode = 1008;

class FrameWriter {
 public:
  // Frames carry at most `frameBytes` of payload each. `socket` is the connection's descriptor,
  // duplicated here; the loop goes on reading from it. `stallLimit`: how long the peer may take
  // nothing before the write ends (zero: no limit). Throws when the descriptor cannot be
  // duplicated or the thread cannot start.
  FrameWriter(asio::any_io_executor loop, int socket, size_t frameBytes, std::chrono::milliseconds stallLimit);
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
    // The bytes not yet written, for the next batch: past the last whole frame, or past the
    // frame a pause stopped at (none once the last frame is written).
    std::deque<std::string> rest;
    bool paused = false;   // a control frame may go now; writeMade: resume() goes on with the message
    bool stalled = false;  // the peer took nothing for the stall limit (not ok)
    bool closeSent = false;  // ... and a close frame after the frame, in the socket's buffer
  };
  // Writes every whole frame of `batch` (frames of frameBytes while more of the message follows;
  // with `last`, the rest in one final frame), or those before a pause. Not a coroutine: GCC 12 mishandles a capturing
  // closure built inside one and handed on.
  LoopFuture<Written> write(Batch batch);

  // Makes `pieces` (of about kBodyPieceBytes each) on `helpers` threads beside the writer's, and
  // writes them as one message, compressed when `deflated`, until it ends, the connection fails,
  // or pause() was called. A piece that cannot be made fails the future; the frames written
  // before it stay written.
  LoopFuture<Written> writeMade(std::shared_ptr<const BodyPieces> pieces, bool deflated, unsigned helpers);
  // Goes on with the message that writeMade began and a pause stopped.
  LoopFuture<Written> resume();
  // Lets go of a paused message that is not to go on (the connection is closing).
  void drop();
  // From the loop: the write under way stops after the frame it is writing. A write or resume
  // begun later does not stop for it.
  void pause();

 private:
  struct Socket;
  struct Making;
  LoopFuture<Written> goOn(std::shared_ptr<Making> begin);
  // On the thread: makes and writes the message from where it stands, until it ends (then let go
  // of here), the connection fails or the loop asks for a pause.
  static Written makeAndWrite(Socket& socket, size_t frameBytes, std::unique_ptr<Making>& held);
  // On the thread: writes the frames of `batch` one at a time, stopping before the next one once
  // a pause is asked for.
  static Written writeFrames(Socket& socket, size_t frameBytes, Batch& batch);

  std::shared_ptr<Socket> socket_;
  size_t frameBytes_;
  // The message that writeMade began, until it ends; touched on the thread alone.
  std::shared_ptr<std::unique_ptr<Making>> making_;
  SerialWorker thread_;
};

}  // namespace kalvex::server

// Watches a write on the loop for a peer that has stopped taking what is written.
//
// A write that waits for room in the socket's buffer is not a stalled peer: a slow reader's
// kernel on loopback keeps its window shut for seconds while its program reads, then opens it in
// steps of about 95 KB, so a whole write (a piece of a long answer, a frame) may take far longer
// than the stall limit while the reader never stops. Progress is therefore a byte the write hands
// to the kernel or a byte the peer's program reads (peer_reading.h), looked at while the write
// waits; only the limit passing with neither ends the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "server/http/asio.h"

namespace kalvex::server {

class StallWatch {
 public:
  // `fd`: the connection's socket, whose peer is looked at. `limit`: how long the peer may take
  // nothing.
  StallWatch(asio::any_io_executor loop, int fd, std::chrono::milliseconds limit);
  // Ends any watch under way: `stalled` is not called after.
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Watches a write from now until end(): `stalled` runs on the loop, once, when the peer has
  // taken nothing for the limit (then the write is to be ended, its socket closed).
  void begin(std::function<void()> stalled);
  // The write handed bytes to the kernel.
  void progressed();
  // The write ended, however: its watch ends too.
  void end();

 private:
  struct State;
  // Looks at write number `write` when the limit is up or a look is due.
  static void look(const std::shared_ptr<State>& state, uint64_t write);
  std::shared_ptr<State> state_;
};

}  // namespace kalvex::server

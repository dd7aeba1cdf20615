// Raw bytes to the listener over one TCP connection, for requests no HTTP client would send.
#pragma once

#include <chrono>
#include <string>

namespace kalvex::server::testing {

struct RawExchange {
  std::string received;  // everything the server sent until it closed
  size_t sent = 0;       // bytes of the request the server took before it closed
  int status() const;    // of the first status line, 0 when there is none
};

// Sends `request` (stopping early when the server closes) and reads until the server closes.
// Fails with a message when the server neither answers nor closes within `deadline`.
RawExchange rawExchange(unsigned port, const std::string& request,
                        std::chrono::seconds deadline = std::chrono::seconds(10));

// One connection driven step by step, for a client that stops reading or goes away in the
// middle of an answer. Its receive buffer is small, so the server meets a reader that stops
// soon. Closed when destroyed.
class RawConnection {
 public:
  // Connects and sends the whole request. `systemBuffer`: the receive buffer is the system's
  // own, as a real client's, not the small one.
  RawConnection(unsigned port, const std::string& request, bool systemBuffer = false);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends more bytes.
  void write(const std::string& bytes);
  // Reads until at least `bytes` more have come, the server closes, or the deadline passes.
  std::string read(size_t bytes, std::chrono::seconds deadline = std::chrono::seconds(10));
  // What one read gives, at most `most` bytes, once some have come within the deadline; nothing
  // once the server has closed.
  std::string readSome(size_t most, std::chrono::seconds deadline = std::chrono::seconds(10));
  // Whether the server closes (or resets) the connection within the deadline; what comes before
  // is read and dropped.
  bool closesWithin(std::chrono::seconds deadline);

 private:
  int fd_ = -1;
};

}  // namespace kalvex::server::testing

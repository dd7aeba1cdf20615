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

}  // namespace kalvex::server::testing

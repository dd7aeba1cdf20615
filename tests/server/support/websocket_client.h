// A test's websocket client reads with a deadline: a message that never comes fails the test
// with a message instead of hanging it.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/asio.h"

namespace kalvex::server::testing {

using ClientSocket = beast::websocket::stream<tcp::socket>;

// Reads the next message into `buffer` on `io` (the socket's context) and returns how the read
// ended (a close by the server included). Raises a failure naming `what` when nothing ends it
// within the deadline.
inline beast::error_code readWithin(asio::io_context& io, ClientSocket& ws, beast::flat_buffer& buffer,
                                    std::string_view what,
                                    std::chrono::seconds deadline = std::chrono::seconds(10)) {
  std::optional<beast::error_code> ended;
  ws.async_read(buffer, [&ended](beast::error_code ec, size_t) { ended = ec; });
  io.restart();
  io.run_for(deadline);
  if (ended) return *ended;
  beast::error_code ignored;
  ws.next_layer().cancel(ignored);
  io.restart();
  io.run();
  throw std::runtime_error(std::string(what) + ": nothing arrived within " + std::to_string(deadline.count()) + " s");
}

// The next message as text; a read that ends in an error fails with that error.
inline std::string readTextWithin(asio::io_context& io, ClientSocket& ws, std::string_view what,
                                  std::chrono::seconds deadline = std::chrono::seconds(10)) {
  beast::flat_buffer buffer;
  const beast::error_code ec = readWithin(io, ws, buffer, what, deadline);
  if (ec) throw std::runtime_error(std::string(what) + ": " + ec.message());
  return beast::buffers_to_string(buffer.data());
}

// The permessage-deflate settings the python3-websockets clients of the tests offer
// (websocket_variants.py), each with the extensions the server's answer names for it.
struct DeflateVariant {
  const char* name;
  const char* answered;
};
inline const std::vector<DeflateVariant>& deflateVariants() {
  static const std::vector<DeflateVariant> variants{
      {"plain", "-"},
      {"takeover", "permessage-deflate"},
      {"no_takeover", "permessage-deflate; server_no_context_takeover; client_no_context_takeover"},
      {"window9", "permessage-deflate; server_max_window_bits=9"}};
  return variants;
}

}  // namespace kalvex::server::testing

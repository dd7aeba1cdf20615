// Websocket routes through the whole pipeline: upgrade, plain GET fall-through, origin refusal.
#include <gtest/gtest.h>
#include <zlib.h>

#include "server/http/websocket.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/test_service.h"
#include "server/support/websocket_client.h"

namespace kalvex::server {
namespace {

using testing::FakeServer;
using testing::ClientSocket;
using testing::readTextWithin;
using testing::TestService;

std::unique_ptr<ClientSocket> connectWebSocket(asio::io_context& io, unsigned port, const std::string& path,
                                               const std::string& origin = "") {
  auto ws = std::make_unique<ClientSocket>(io);
  ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  ws->set_option(beast::websocket::stream_base::decorator([origin](beast::websocket::request_type& req) {
    if (!origin.empty()) req.set(http::field::origin, origin);
  }));
  ws->handshake("localhost:" + std::to_string(port), path);
  return ws;
}

TEST(WebSocketRoute, UpgradeIsTakenOverAndPlainGetFallsThrough) {
  FakeServer s;
  std::shared_ptr<WebSocket> opened;
  s.get("/assets/stream", webSocketHandler([&opened](std::shared_ptr<WebSocket> socket) {
    opened = socket;
    socket->send("first");
    socket->send("second");
  }));
  TestService service({mount(s)}, serviceMiddlewares({}));

  asio::io_context io;
  auto ws = connectWebSocket(io, service.port(), "/assets/stream", "chrome-extension://abc");
  EXPECT_EQ(readTextWithin(io, *ws, "The first message"), "first");
  EXPECT_EQ(readTextWithin(io, *ws, "The second message"), "second");
  ws->close(beast::websocket::close_code::normal);

  auto plain = service.call("GET", "/assets/stream");
  EXPECT_EQ(plain.status, 404);
  EXPECT_EQ(plain.body, "Only WebSocket connections are supported.");  // last router's own 404

  EXPECT_THROW(connectWebSocket(io, service.port(), "/assets/stream", "https://evil.example"),
               boost::system::system_error);
  service.loop().call([&opened] {
    opened.reset();
    return 0;
  });
}

// One message as it crossed the wire: its frames' payloads joined (messages may be sent in
// several frames), and whether its first frame says the payload is deflated (RSV1).
struct WireMessage {
  bool compressed = false;
  std::string payload;
};

WireMessage wireMessage(testing::RawConnection& connection, std::string& received) {
  auto take = [&](size_t bytes) {
    while (received.size() < bytes) {
      std::string more = connection.read(bytes - received.size());
      if (more.empty()) throw std::runtime_error("the connection ended inside a frame");
      received += more;
    }
    std::string out = received.substr(0, bytes);
    received.erase(0, bytes);
    return out;
  };
  WireMessage message;
  for (bool first = true;; first = false) {
    const std::string head = take(2);
    if (first) message.compressed = (head[0] & 0x40) != 0;
    uint64_t length = static_cast<uint8_t>(head[1]) & 0x7F;
    if (length >= 126) {
      const std::string extended = take(length == 126 ? 2 : 8);
      length = 0;
      for (char c : extended) length = length << 8 | static_cast<uint8_t>(c);
    }
    message.payload += take(length);
    if (head[0] & 0x80) return message;  // FIN
  }
}

std::string inflated(const std::string& payload) {
  std::string input = payload + std::string("\x00\x00\xff\xff", 4);
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_SYNC_FLUSH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(WebSocketRoute, DeflatesOnlyForAClientThatOffersIt) {
  // JSON that repeats its keys, as the streams' collections do.
  std::string message = "[";
  for (int i = 0; i < 400; ++i) message += R"({"id":"asset-)" + std::to_string(i) + R"(","name":"note","kind":"TEXT"},)";
  message.back() = ']';
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/stream", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    socket->send(message);
  }));
  TestService service({mount(s)}, serviceMiddlewares({}));

  for (const bool offers : {false, true}) {
    SCOPED_TRACE(offers ? "a client that offers permessage-deflate" : "a client that does not");
    testing::RawConnection connection(
        service.port(), std::string("GET /stream HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
                                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n") +
                            (offers ? "Sec-WebSocket-Extensions: permessage-deflate\r\n" : "") + "\r\n");
    std::string received;
    while (received.find("\r\n\r\n") == std::string::npos) {
      std::string more = connection.read(1);
      ASSERT_FALSE(more.empty()) << "no answer to the upgrade: " << received;
      received += more;
    }
    const size_t end = received.find("\r\n\r\n") + 4;
    const std::string head = received.substr(0, end);
    received.erase(0, end);
    ASSERT_TRUE(head.starts_with("HTTP/1.1 101")) << head;
    EXPECT_EQ(head.find("permessage-deflate") != std::string::npos, offers) << head;

    const WireMessage sent = wireMessage(connection, received);
    EXPECT_EQ(sent.compressed, offers);
    if (offers) {
      EXPECT_LT(sent.payload.size() * 5, message.size()) << "deflated to " << sent.payload.size() << " bytes";
      EXPECT_EQ(inflated(sent.payload), message);
    } else {
      EXPECT_EQ(sent.payload, message) << "the same bytes as a server without the extension sends";
    }
  }
  service.loop().call([&opened] {
    opened.clear();
    return 0;
  });
}

}  // namespace
}  // namespace kalvex::server

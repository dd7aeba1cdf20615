// Websocket routes through the whole pipeline: upgrade, plain GET fall-through, origin refusal.
#include <gtest/gtest.h>

#include "server/http/websocket.h"
#include "server/pipeline.h"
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

}  // namespace
}  // namespace kalvex::server

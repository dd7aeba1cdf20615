// Websocket routes through the whole pipeline: upgrade, plain GET fall-through, origin refusal.
#include <gtest/gtest.h>
#include <zlib.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "server/http/deflate_pieces.h"
#include "server/http/websocket.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/scoped_input_limits.h"
#include "server/support/test_service.h"
#include "server/support/websocket_client.h"
#include "support/build_paths.h"
#include "support/child_process.h"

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

// The upgrade request of a raw client; `extra` adds header lines.
std::string upgradeRequest(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
}

// The server's answer to an upgrade request, read to its blank line.
std::string upgradeAnswer(testing::RawConnection& connection) {
  std::string received;
  while (received.find("\r\n\r\n") == std::string::npos) {
    std::string more = connection.read(1);
    if (more.empty()) {
      ADD_FAILURE() << "no answer to the upgrade: " << received;
      break;
    }
    received += more;
  }
  return received;
}

// The hand-over is no failure: it sends no crash report.
TEST(WebSocketRoute, UpgradeIsTakenOverAndPlainGetFallsThrough) {
  auto captures = std::make_shared<std::atomic<int>>(0);
  PipelineOptions options;
  options.captureFailure = [captures](std::exception_ptr) -> Task<std::optional<std::string>> {
    ++*captures;
    co_return std::nullopt;
  };
  FakeServer s;
  std::shared_ptr<WebSocket> opened;
  s.get("/assets/stream", webSocketHandler([&opened](std::shared_ptr<WebSocket> socket) {
    opened = socket;
    socket->send("first");
    socket->send("second");
  }));
  TestService service({mount(s)}, serviceMiddlewares(std::move(options)));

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
  EXPECT_EQ(*captures, 0);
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

// The next server frame off the wire: its first byte (FIN, reserved bits, opcode) and payload.
struct WireFrame {
  uint8_t first = 0;
  std::string payload;
};

WireFrame wireFrame(testing::RawConnection& connection, std::string& received) {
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
  const std::string head = take(2);
  uint64_t length = static_cast<uint8_t>(head[1]) & 0x7F;
  if (length >= 126) {
    const std::string extended = take(length == 126 ? 2 : 8);
    length = 0;
    for (char c : extended) length = length << 8 | static_cast<uint8_t>(c);
  }
  return WireFrame{static_cast<uint8_t>(head[0]), take(length)};
}

WireMessage wireMessage(testing::RawConnection& connection, std::string& received) {
  WireMessage message;
  for (bool first = true;; first = false) {
    WireFrame frame = wireFrame(connection, received);
    if (first) message.compressed = (frame.first & 0x40) != 0;
    message.payload += frame.payload;
    if (frame.first & 0x80) return message;  // FIN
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
        service.port(), upgradeRequest("/stream", offers ? "Sec-WebSocket-Extensions: permessage-deflate\r\n" : ""));
    const std::string head = upgradeAnswer(connection);
    ASSERT_TRUE(head.starts_with("HTTP/1.1 101")) << head;
    EXPECT_EQ(head.find("permessage-deflate") != std::string::npos, offers) << head;

    std::string received;  // the head is read a byte at a time: nothing past it yet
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

// A message in pieces that the socket's writer makes itself, beside the loop, as the collection's
// stream message is: the loop asking for one of them is a fault here. Piece `failAt` cannot be made.
class HandedPieces : public BodySource {
 public:
  explicit HandedPieces(std::vector<std::string> pieces, size_t failAt = SIZE_MAX)
      : pieces_(std::make_shared<Listed>(std::move(pieces), failAt)) {}
  Task<std::optional<std::string>> next() override {
    ADD_FAILURE() << "the loop was asked for a piece";
    co_return std::nullopt;
  }
  std::shared_ptr<const BodyPieces> handOver() override { return std::exchange(pieces_, nullptr); }

  // `text` cut into pieces of many sizes, more than the writer makes at a time.
  static std::vector<std::string> cut(const std::string& text) {
    std::vector<std::string> pieces;
    for (size_t at = 0, n = 1; at < text.size(); ++n) {
      const size_t bytes = std::min(text.size() - at, (n * 7919) % (WebSocket::kFrameBytes + 5000));
      pieces.push_back(text.substr(at, bytes));
      at += bytes;
    }
    return pieces;
  }

 private:
  struct Listed : BodyPieces {
    Listed(std::vector<std::string> p, size_t f) : pieces(std::move(p)), failAt(f) {}
    size_t count() const override { return pieces.size(); }
    void text(size_t i, std::string& out) const override {
      if (i == failAt) throw std::runtime_error("the message broke");
      out += pieces[i];
    }
    std::vector<std::string> pieces;
    size_t failAt;
  };
  std::shared_ptr<const BodyPieces> pieces_;
};

// Text in pieces as the collection's are: records that repeat their keys, each piece its own.
class TextPieces {
 public:
  TextPieces(size_t pieces, size_t records, const std::string& tag) {
    for (size_t p = 0; p < pieces; ++p) {
      std::string piece;
      for (size_t r = 0; r < records; ++r) {
        piece += R"({"id":")" + tag + "-" + std::to_string(p * records + r) + R"(","name":"note","value":)" +
                 std::to_string((p * 7919 + r * 104729) % 1000003) + "},";
      }
      pieces_.push_back(piece);
    }
  }
  // The pieces deflated apart, in an order of their own (the last first), the message's end
  // after the last.
  std::vector<std::string> deflatedPieces(int windowBits) const {
    std::vector<std::string> made(pieces_.size());
    for (size_t p = pieces_.size(); p-- > 0;) appendDeflatedPiece(pieces_[p], windowBits, made[p]);
    endDeflatedMessage(made.back());
    return made;
  }
  // Those pieces joined in order.
  std::string deflated(int windowBits) const {
    std::string joined;
    for (const auto& piece : deflatedPieces(windowBits)) joined += piece;
    return joined;
  }
  std::string whole() const {
    std::string all;
    for (const auto& piece : pieces_) all += piece;
    return all;
  }

 private:
  std::vector<std::string> pieces_;
};

// A route that sends each new client the same messages: two long ones joined from pieces deflated
// apart (where the client agreed), an empty one and a short one between them. The first long one
// is made before it is queued, the second made by the socket's writer as it is written.
class PiecesRoute {
 public:
  PiecesRoute() : first_(24, 3000, "a"), second_(5, 9000, "b") {
    server_.get("/messages", webSocketHandler([this](std::shared_ptr<WebSocket> socket) {
      opened_.push_back(socket);
      sendLong(*socket, first_, false);
      socket->send("");
      socket->send(R"({"short":true})");
      sendLong(*socket, second_, true);
    }));
    service_ = std::make_unique<testing::TestService>(std::vector{mount(server_)}, serviceMiddlewares({}));
  }
  ~PiecesRoute() {
    service_->loop().call([this] {
      opened_.clear();
      return 0;
    });
  }
  std::vector<std::string> messages() const { return {first_.whole(), "", R"({"short":true})", second_.whole()}; }
  unsigned port() const { return service_->port(); }

 private:
  static void sendLong(WebSocket& socket, const TextPieces& pieces, bool handed) {
    if (handed) {
      const bool deflated = socket.deflate().has_value();
      socket.send(std::make_shared<HandedPieces>(deflated ? pieces.deflatedPieces(socket.deflate()->windowBits)
                                                          : HandedPieces::cut(pieces.whole())),
                  deflated);
    } else if (socket.deflate()) {
      socket.send(WebSocket::whole(pieces.deflated(socket.deflate()->windowBits)), true);
    } else {
      socket.send(pieces.whole());
    }
  }

  FakeServer server_;
  TextPieces first_, second_;
  std::vector<std::shared_ptr<WebSocket>> opened_;
  std::unique_ptr<testing::TestService> service_;
};

// Lets go of the sockets once each has written all it was given. The client may read a message's
// last byte before its writer's thread has told the loop: the writer must not be left to tell a
// loop that the service is tearing down.
void dropOnceWritten(testing::TestService& service, std::vector<std::shared_ptr<WebSocket>>& opened) {
  for (int i = 0; i < 1000; ++i) {
    const bool written = service.loop().call([&opened] {
      return std::all_of(opened.begin(), opened.end(), [](const auto& socket) { return !socket->isOpen() || socket->idle(); });
    });
    if (written) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  service.loop().call([&opened] {
    opened.clear();
    return 0;
  });
}

std::string lengthAndCrc(const std::string& text) {
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return std::to_string(text.size()) + " " + std::to_string(crc);
}

// Messages joined from pieces deflated apart reach clients of every deflate setting whole: Beast's
// client and python3-websockets, keeping their context between messages or not, with the
// server's window as large as it goes or the smallest.
TEST(WebSocketRoute, MessagesDeflatedInPiecesReachEveryKindOfClientWhole) {
  PiecesRoute route;
  const std::vector<std::string> expected = route.messages();
  ASSERT_GT(expected[0].size(), 10 * WebSocket::kFrameBytes);  // many frames, many pieces

  struct BeastCase {
    const char* name;
    bool deflate;
    bool noTakeover;
    int serverWindow;
  };
  for (const BeastCase& c : {BeastCase{"plain", false, false, 15}, BeastCase{"takeover", true, false, 15},
                             BeastCase{"no takeover", true, true, 15}, BeastCase{"window 9", true, false, 9}}) {
    SCOPED_TRACE(std::string("Beast's client, ") + c.name);
    asio::io_context io;
    testing::ClientSocket ws(io);
    beast::websocket::permessage_deflate offer;
    offer.client_enable = c.deflate;
    offer.server_no_context_takeover = c.noTakeover;
    offer.client_no_context_takeover = c.noTakeover;
    offer.server_max_window_bits = c.serverWindow;
    ws.set_option(offer);
    ws.read_message_max(0);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(route.port())));
    ws.handshake("localhost", "/messages");
    for (const std::string& message : expected) {
      EXPECT_EQ(lengthAndCrc(testing::readTextWithin(io, ws, "A message")), lengthAndCrc(message));
    }
    ws.close(beast::websocket::close_code::normal);
  }

  const auto script = std::filesystem::path(KALVEX_TEST_DATA) / ".." / "server" / "websocket_clients.py";
  std::vector<std::string> command{"/usr/bin/python3", script.string(), std::to_string(route.port()), "/messages",
                                   std::to_string(expected.size())};
  std::string wanted;
  for (const auto& variant : testing::deflateVariants()) {
    command.push_back(variant.name);
    wanted += std::string(variant.name) + " " + variant.answered + "\n";
    for (const std::string& message : expected) wanted += lengthAndCrc(message) + "\n";
  }
  const auto ran = kalvex::testing::runTool(command, std::chrono::seconds(120));
  ASSERT_EQ(ran.exitCode, 0) << ran.output;
  EXPECT_EQ(ran.output, wanted);
}

// Without deflate, a long message crosses the wire in the very bytes Beast sent for it: frames of
// 64 KiB, the last one carrying the rest, whether it was made whole or by the writer as it went.
TEST(WebSocketRoute, ALongPlainMessageIsFramedAsBeastFramedIt) {
  const std::string message(3 * WebSocket::kFrameBytes + 1234, 'x');
  std::string expected;
  for (size_t at = 0; at < message.size(); at += WebSocket::kFrameBytes) {
    const size_t bytes = std::min(WebSocket::kFrameBytes, message.size() - at);
    const bool last = at + bytes == message.size();
    expected += static_cast<char>((last ? 0x80 : 0) | (at == 0 ? 1 : 0));
    if (bytes == WebSocket::kFrameBytes) {
      expected += std::string("\x7f\0\0\0\0\0\x01\0\0", 9);
    } else {
      expected += std::string{'\x7e', static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
    }
    expected += message.substr(at, bytes);
  }
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/long", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    socket->send(message);
  }));
  s.get("/handed", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    socket->send(std::make_shared<HandedPieces>(HandedPieces::cut(message)), false);
  }));
  testing::TestService service({mount(s)}, serviceMiddlewares({}));
  for (const char* path : {"/long", "/handed"}) {
    SCOPED_TRACE(path);
    testing::RawConnection connection(service.port(), upgradeRequest(path));
    std::string received;
    while (received.find("\r\n\r\n") == std::string::npos ||
           received.size() < received.find("\r\n\r\n") + 4 + expected.size()) {
      std::string more = connection.read(1);
      ASSERT_FALSE(more.empty()) << "the message ended early after " << received.size() << " bytes";
      received += more;
    }
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), expected);
  }
  dropOnceWritten(service, opened);
}

// What the client sends is answered frame by frame: a ping with its pong, a close with the same
// close, and a frame no client may send (unmasked, a control frame in pieces or past 125 bytes, an
// opcode that does not exist, a compressed frame where no compression was agreed) with a close
// for the protocol error; all but the ping end the connection.
TEST(WebSocketRoute, PingsClosesAndBadFramesAreAnswered) {
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/quiet", webSocketHandler([&](std::shared_ptr<WebSocket> socket) { opened.push_back(socket); }));
  testing::TestService service({mount(s)}, serviceMiddlewares({}));
  // A masked frame with a zero mask, so that the payload reads as it is; `first` is its first
  // byte (FIN, reserved bits, opcode).
  auto frame = [](uint8_t first, const std::string& payload) {
    std::string head{static_cast<char>(first)};
    if (payload.size() < 126) {
      head += static_cast<char>(0x80 | payload.size());
    } else {
      head += {'\xfe', static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)};
    }
    return head + std::string(4, '\0') + payload;
  };
  auto masked = [&frame](uint8_t opcode, const std::string& payload) { return frame(0x80 | opcode, payload); };
  const std::string protocolError("\x88\x02\x03\xea", 4);
  struct Case {
    const char* name;
    std::string sent;
    std::string answer;
    bool ends;
  };
  for (const Case& c : {Case{"ping", masked(0x9, "are you there"), std::string("\x8a\x0d") + "are you there", false},
                        Case{"close", masked(0x8, "\x03\xe8"), std::string("\x88\x02\x03\xe8", 4), true},
                        Case{"unmasked", std::string("\x81\x02hi", 4), protocolError, true},
                        Case{"ping in pieces", frame(0x09, "are you"), protocolError, true},
                        Case{"ping past 125 bytes", masked(0x9, std::string(126, 'p')), protocolError, true},
                        Case{"unknown opcode", masked(0x3, "hi"), protocolError, true},
                        Case{"compressed without deflate", frame(0xC1, "hi"), protocolError, true}}) {
    SCOPED_TRACE(c.name);
    testing::RawConnection connection(service.port(), upgradeRequest("/quiet"));
    ASSERT_TRUE(upgradeAnswer(connection).starts_with("HTTP/1.1 101"));
    connection.write(c.sent);
    std::string received;
    while (received.size() < c.answer.size()) {
      std::string more = connection.read(c.answer.size() - received.size());
      ASSERT_FALSE(more.empty()) << "no answer: " << received;
      received += more;
    }
    EXPECT_EQ(received, c.answer);
    EXPECT_EQ(connection.closesWithin(std::chrono::seconds(c.ends ? 10 : 1)), c.ends);
  }
  service.loop().call([&opened] {
    opened.clear();
    return 0;
  });
}

// A client silent for the ping interval is pinged. One that answers stays connected however long it
// is otherwise silent, pinged again at each silent interval; one that answers nothing is
// disconnected an interval after its ping.
TEST(WebSocketRoute, ASilentClientIsPingedAgainWhileItAnswersAndDroppedWhenItDoesNot) {
  InputLimits limits = InputLimits::current();
  limits.streamPingSeconds = 1;
  testing::ScopedInputLimits shortPings(limits);
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/quiet", webSocketHandler([&](std::shared_ptr<WebSocket> socket) { opened.push_back(socket); }));
  TestService service({mount(s)}, serviceMiddlewares({}));

  // Beast's client answers every ping with a pong while it reads, and sends nothing else.
  asio::io_context io;
  auto ws = connectWebSocket(io, service.port(), "/quiet");
  int pings = 0;
  ws->control_callback([&pings](beast::websocket::frame_type kind, beast::string_view) {
    pings += kind == beast::websocket::frame_type::ping;
  });
  beast::flat_buffer buffer;
  std::optional<beast::error_code> ended;
  ws->async_read(buffer, [&ended](beast::error_code ec, size_t) { ended = ec; });
  io.run_for(std::chrono::milliseconds(5500));  // silent intervals 1, 3 and 5 end in a ping
  EXPECT_FALSE(ended) << "an answering client was disconnected: " << ended->message();
  EXPECT_GE(pings, 2);
  beast::error_code ignored;
  ws->next_layer().cancel(ignored);
  io.restart();
  io.run();

  testing::RawConnection deaf(service.port(), upgradeRequest("/quiet"));
  ASSERT_TRUE(upgradeAnswer(deaf).starts_with("HTTP/1.1 101"));
  EXPECT_EQ(deaf.read(2, std::chrono::seconds(5)), std::string("\x89\x00", 2)) << "no ping";
  EXPECT_TRUE(deaf.closesWithin(std::chrono::seconds(5))) << "a client that answers no ping stays connected";
  service.loop().call([&opened] {
    opened.clear();
    return 0;
  });
}

// A message whose making fails after its first frame cannot be finished: the connection ends, so
// that the client neither waits for the rest nor reads the next message as its continuation.
TEST(WebSocketRoute, AMessageThatFailsMidwayEndsTheConnection) {
  class FailsAfterOneFrame : public BodySource {
   public:
    Task<std::optional<std::string>> next() override {
      if (given_) throw std::runtime_error("the message broke");
      given_ = true;
      co_return std::optional<std::string>(std::string(2 * WebSocket::kFrameBytes, 'x'));
    }

   private:
    bool given_ = false;
  };
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/breaks", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    socket->send(std::make_shared<FailsAfterOneFrame>(), false);
    socket->send("after");
  }));
  // Made by the writer: the pieces before the one that fails have gone out whole.
  s.get("/handed-breaks", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    socket->send(std::make_shared<HandedPieces>(std::vector<std::string>(40, std::string(WebSocket::kFrameBytes, 'x')), 30),
                 false);
    socket->send("after");
  }));
  testing::TestService service({mount(s)}, serviceMiddlewares({}));
  for (const char* path : {"/breaks", "/handed-breaks"}) {
    SCOPED_TRACE(path);
    testing::RawConnection connection(service.port(), upgradeRequest(path));
    EXPECT_EQ(connection.read(12), "HTTP/1.1 101");
    EXPECT_TRUE(connection.closesWithin(std::chrono::seconds(5))) << "a half-sent message was left open";
  }
  service.loop().call([&opened] {
    opened.clear();
    return 0;
  });
}

// A message made by the socket's writer, beside the loop, still lets a pong through between two
// of its frames: a client that pings while it is sent hears the pong long before the message ends.
TEST(WebSocketRoute, APongGoesBetweenTheFramesOfAMessageMadeBesideTheLoop) {
  const size_t messageBytes = 256 * WebSocket::kFrameBytes;
  FakeServer s;
  std::vector<std::shared_ptr<WebSocket>> opened;
  s.get("/long", webSocketHandler([&](std::shared_ptr<WebSocket> socket) {
    opened.push_back(socket);
    // Sixteen megabytes: more than the socket's buffers hold while the client does not read.
    std::vector<std::string> pieces(64, std::string(4 * WebSocket::kFrameBytes, 'm'));
    socket->send(std::make_shared<HandedPieces>(std::move(pieces)), false);
  }));
  testing::TestService service({mount(s)}, serviceMiddlewares({}));
  testing::RawConnection connection(service.port(), upgradeRequest("/long"));
  ASSERT_TRUE(upgradeAnswer(connection).starts_with("HTTP/1.1 101"));
  connection.write(std::string("\x89\x84\0\0\0\0ping", 10));  // masked, with a zero mask
  std::string received;
  size_t payload = 0;
  bool ponged = false;
  for (;;) {
    const WireFrame frame = wireFrame(connection, received);
    if ((frame.first & 0x0F) == 0xA) {
      EXPECT_EQ(frame.payload, "ping");
      EXPECT_LT(payload, messageBytes / 2) << "the pong waited for most of the message";
      ponged = true;
      continue;
    }
    payload += frame.payload.size();
    if (frame.first & 0x80) break;
  }
  EXPECT_TRUE(ponged);
  EXPECT_EQ(payload, messageBytes);
  dropOnceWritten(service, opened);
}


// Text that deflate barely shortens, in pieces of 256 KiB: `pieces` of them.
std::vector<std::string> unevenPieces(size_t pieces) {
  std::vector<std::string> made(pieces);
  uint32_t seed = 7;
  for (auto& piece : made) {
    piece.resize(4 * WebSocket::kFrameBytes);
    for (char& c : piece) {
      seed = seed * 1103515245 + 12345;
      c = static_cast<char>('a' + (seed >> 16) % 26);
    }
  }
  return made;
}

// Routes that send each client one long message of a kind: "/made" made by the socket's writer,
// plain; "/made-deflated" the same, deflated; "/whole" made before it is queued; "/small" many
// messages of one frame each. The message is `pieces` of 256 KiB.
class LongMessageRoutes {
 public:
  explicit LongMessageRoutes(size_t pieces = 64) : plain_(unevenPieces(pieces)) {
    for (const auto& piece : plain_) text_ += piece;
    for (const auto& piece : plain_) {
      deflated_.emplace_back();
      appendDeflatedPiece(piece, 15, deflated_.back());
    }
    endDeflatedMessage(deflated_.back());
    server_.get("/made", route([this](WebSocket& socket) { socket.send(std::make_shared<HandedPieces>(plain_), false); }));
    server_.get("/made-deflated",
                route([this](WebSocket& socket) { socket.send(std::make_shared<HandedPieces>(deflated_), true); }));
    server_.get("/whole", route([this](WebSocket& socket) { socket.send(text_); }));
    server_.get("/small", route([this](WebSocket& socket) {
      for (size_t at = 0; at < text_.size(); at += WebSocket::kFrameBytes / 2) {
        socket.send(text_.substr(at, WebSocket::kFrameBytes / 2));
      }
    }));
    service_ = std::make_unique<TestService>(std::vector{mount(server_)}, serviceMiddlewares({}));
  }
  ~LongMessageRoutes() { dropOnceWritten(*service_, opened_); }
  TestService& service() { return *service_; }
  size_t bytes() const { return text_.size(); }
  // Whether every socket opened so far has closed.
  bool allClosed() {
    return service_->loop().call([this] {
      return std::none_of(opened_.begin(), opened_.end(), [](const auto& socket) { return socket->isOpen(); });
    });
  }

 private:
  ResultHandler route(std::function<void(WebSocket&)> send) {
    return webSocketHandler([this, send = std::move(send)](std::shared_ptr<WebSocket> socket) {
      opened_.push_back(socket);
      socket->setStallLimit(std::chrono::seconds(InputLimits::current().streamStallSeconds));
      send(*socket);
    });
  }

  FakeServer server_;
  std::vector<std::string> plain_, deflated_;
  std::string text_;
  std::vector<std::shared_ptr<WebSocket>> opened_;
  std::unique_ptr<TestService> service_;
};

// A long message of any kind lets a pong through at its next frame boundary: a client that reads
// slowly and pings every two megabytes hears each pong after the few frames the sockets' buffers
// held, not after the whole batch of pieces its writer was writing.
TEST(WebSocketRoute, APongWaitsForAFewFramesOfALongMessageOfAnyKind) {
  LongMessageRoutes routes;
  for (const char* path : {"/made", "/made-deflated", "/whole"}) {
    SCOPED_TRACE(path);
    testing::RawConnection connection(
        routes.service().port(), upgradeRequest(path, "Sec-WebSocket-Extensions: permessage-deflate\r\n"));
    ASSERT_TRUE(upgradeAnswer(connection).starts_with("HTTP/1.1 101"));
    std::string received;
    size_t payload = 0, nextPing = 1024 * 1024, pongs = 0, longestWait = 0;
    std::optional<size_t> pingedAt;
    for (;;) {
      const WireFrame frame = wireFrame(connection, received);
      if ((frame.first & 0x0F) == 0xA) {
        ASSERT_TRUE(pingedAt);
        longestWait = std::max(longestWait, payload - *pingedAt);
        pingedAt.reset();
        ++pongs;
        continue;
      }
      payload += frame.payload.size();
      if (frame.first & 0x80) break;
      if (!pingedAt && payload >= nextPing) {
        connection.write(std::string("\x89\x84\0\0\0\0ping", 10));  // masked, with a zero mask
        pingedAt = payload;
        nextPing += 2 * 1024 * 1024;
        // Then takes nothing for a while, as a slow reader does: the full buffers hold the writer
        // meanwhile, so the pong's place does not hang on how soon a busy machine lets the
        // service's loop read the ping.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(pongs, 3u);
    EXPECT_LT(longestWait, 1024u * 1024) << "a pong waited for " << longestWait << " bytes of the message";
  }
}

// The stall limit bounds a pause, not a message: a client that keeps reading, however slowly, gets
// the whole of a message that takes it longer than the limit; one that stops reading is closed
// once the limit has passed, with a close frame after the frame it stopped in.
TEST(WebSocketRoute, AReaderThatKeepsReadingIsNeverCutAndOneThatStopsIsClosed) {
  InputLimits limits = InputLimits::current();
  limits.streamStallSeconds = 1;
  testing::ScopedInputLimits oneSecond(limits);
  LongMessageRoutes routes;
  for (const char* path : {"/made", "/made-deflated", "/whole", "/small"}) {
    SCOPED_TRACE(path);
    {
      testing::RawConnection steady(routes.service().port(), upgradeRequest(path));
      ASSERT_TRUE(upgradeAnswer(steady).starts_with("HTTP/1.1 101"));
      std::string received;
      size_t payload = 0;
      const auto begun = std::chrono::steady_clock::now();
      // Sixteen megabytes at about 5 MB/s (the deflated message is shorter on the wire).
      for (bool more = true; more;) {
        const size_t before = payload;
        std::optional<WireFrame> frame;
        try {
          frame = wireFrame(steady, received);
        } catch (const std::exception& e) {
          FAIL() << "cut after " << payload << " bytes: " << e.what();
        }
        payload += frame->payload.size();
        more = std::string_view(path) == "/small" ? payload < routes.bytes() : !(frame->first & 0x80);
        if (payload / WebSocket::kFrameBytes != before / WebSocket::kFrameBytes) {
          std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
      }
      EXPECT_GT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(1500));
    }
    testing::RawConnection stopped(routes.service().port(), upgradeRequest(path));
    ASSERT_TRUE(upgradeAnswer(stopped).starts_with("HTTP/1.1 101"));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(routes.allClosed()) << "a client that took nothing for three times the limit is still connected";
    // What it was sent ends in whole frames and the close for a policy violation, then the
    // connection ends.
    std::string received;
    std::optional<WireFrame> last;
    try {
      for (;;) last = wireFrame(stopped, received);
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, 0x88) << "the last frame is no close";
    if (last->first == 0x88) {
      EXPECT_EQ(last->payload, std::string("\x03\xf0", 2));
    }
    EXPECT_TRUE(received.empty()) << "a frame was cut";
  }
}

// The next whole frame in `received`, taken out of it; nothing while it holds none.
std::optional<WireFrame> frameIn(std::string& received) {
  if (received.size() < 2) return std::nullopt;
  uint64_t length = static_cast<uint8_t>(received[1]) & 0x7F;
  size_t head = 2;
  if (length >= 126) {
    head += length == 126 ? 2 : 8;
    if (received.size() < head) return std::nullopt;
    length = 0;
    for (size_t i = 2; i < head; ++i) length = length << 8 | static_cast<uint8_t>(received[i]);
  }
  if (received.size() < head + length) return std::nullopt;
  WireFrame frame{static_cast<uint8_t>(received[0]), received.substr(head, length)};
  received.erase(0, head + length);
  return frame;
}

// What a client reading a route's message in 4 KiB reads, one every `pause`, got of it (`bytes`:
// the message's plain length).
struct PacedRead {
  size_t payload = 0;  // message bytes
  bool whole = false;  // the message ended ("/small": all its bytes came)
  std::optional<WireFrame> last;  // the last frame
  std::string leftOver;           // bytes after the last whole frame
};

// Reads until the message is whole or the connection ends; with `stopAt`, stops reading once
// that many message bytes have come, for `silence`, and then reads what is left at full speed.
// `systemBuffer`: the system's receive buffer, as a real client's: its kernel opens its window in
// steps of tens of kilobytes, and may grow it to hold megabytes; otherwise a small fixed one.
PacedRead readPaced(unsigned port, const std::string& path, size_t bytes, std::chrono::milliseconds pause,
                    std::optional<size_t> stopAt = std::nullopt, std::chrono::seconds silence = {},
                    bool systemBuffer = true) {
  PacedRead got;
  testing::RawConnection connection(port, upgradeRequest(path), systemBuffer);
  if (!upgradeAnswer(connection).starts_with("HTTP/1.1 101")) return got;
  std::string& received = got.leftOver;
  for (bool paced = true;;) {
    const std::string more = connection.readSome(paced ? 4096 : 64 * 1024);
    if (more.empty()) return got;
    received += more;
    while (std::optional<WireFrame> frame = frameIn(received)) {
      if ((frame->first & 0x0F) <= 2) got.payload += frame->payload.size();
      got.whole = path == "/small" ? got.payload == bytes : (frame->first & 0x80) && (frame->first & 0x0F) <= 2;
      got.last = std::move(frame);
      if (got.whole) return got;
    }
    if (paced && stopAt && got.payload >= *stopAt) {
      paced = false;
      std::this_thread::sleep_for(silence);
    }
    if (paced) std::this_thread::sleep_for(pause);
  }
}

// A reader slower than one frame per stall limit, whose kernel then opens its window in steps
// further apart than the limit, is still reading: what it takes inside a frame counts, and it is
// kept, through every kind of message, to the whole of it. One that reads as slowly and then stops is closed once the limit has
// passed, with a close frame (1008) after the frame it stopped in.
TEST(WebSocketRoute, AReaderSlowerThanAFramePerStallLimitGetsTheWholeMessageAndOneThatStopsIsClosed) {
  InputLimits limits = InputLimits::current();
  limits.streamStallSeconds = 1;
  testing::ScopedInputLimits oneSecond(limits);
  LongMessageRoutes routes(2);  // half a megabyte
  // The reader that stops has a small receive buffer and a message several times longer than
  // both sockets' buffers then hold (a system-sized one may grow to hold all of it, and the
  // service would never wait on that reader).
  LongMessageRoutes longer(8);
  // About 51 KB/s: a 64 KiB frame takes 1.3 s.
  const auto pause = std::chrono::milliseconds(80);
  const std::vector<std::string> paths{"/made", "/made-deflated", "/whole", "/small"};
  std::vector<PacedRead> slow(paths.size());
  PacedRead stopped;
  {
    std::vector<std::jthread> readers;
    for (size_t i = 0; i < paths.size(); ++i) {
      readers.emplace_back([&, i] { slow[i] = readPaced(routes.service().port(), paths[i], routes.bytes(), pause); });
    }
    readers.emplace_back([&] {
      stopped = readPaced(longer.service().port(), "/made-deflated", longer.bytes(), pause, 128 * 1024,
                          std::chrono::seconds(3), false);
    });
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_TRUE(slow[i].whole) << "cut after " << slow[i].payload << " bytes";
    if (paths[i] != "/made-deflated") {
      EXPECT_EQ(slow[i].payload, routes.bytes());
    }
  }
  EXPECT_FALSE(stopped.whole) << "a client that took nothing for three times the limit got the whole message";
  ASSERT_TRUE(stopped.last);
  EXPECT_EQ(stopped.last->first, 0x88) << "the last frame is no close";
  if (stopped.last->first == 0x88) {
    EXPECT_EQ(stopped.last->payload, std::string("\x03\xf0", 2));
  }
  EXPECT_TRUE(stopped.leftOver.empty()) << "a frame was cut";
}

// Descriptors taken up to the process's limit, for as long as it lives.
class DescriptorsFull {
 public:
  DescriptorsFull() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, static_cast<rlim_t>(highest) + 32);
    setrlimit(RLIMIT_NOFILE, &lowered);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) taken_.push_back(null);
    for (int fd = ::dup(null); fd >= 0; fd = ::dup(null)) taken_.push_back(fd);
    EXPECT_EQ(errno, EMFILE);
  }
  ~DescriptorsFull() {
    for (const int fd : taken_) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

// With no descriptor left for the socket's writer, a long message cannot be written: its
// connection is closed rather than left silent, the failure logged once however many connections
// meet it, and a client that comes once descriptors are free is served.
TEST(WebSocketRoute, AConnectionWhoseWriterCannotBeMadeIsClosedAndTheNextIsServed) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  sink->set_pattern("%l|%v");
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("websocket", sink));
  const std::string message(4 * WebSocket::kFrameBytes, 'w');
  {
    FakeServer s;
    std::vector<std::shared_ptr<WebSocket>> opened;
    s.get("/later", webSocketHandler([&](std::shared_ptr<WebSocket> socket) { opened.push_back(socket); }));
    TestService service({mount(s)}, serviceMiddlewares({}));
    auto openOne = [&](size_t count) {
      auto connection = std::make_unique<testing::RawConnection>(service.port(), upgradeRequest("/later"));
      EXPECT_TRUE(upgradeAnswer(*connection).starts_with("HTTP/1.1 101"));
      for (int i = 0; i < 500 && service.loop().call([&] { return opened.size(); }) < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return connection;
    };
    auto sendLast = [&] {
      service.loop().call([&] {
        opened.back()->send(message);
        return 0;
      });
    };
    for (size_t i = 1; i <= 2; ++i) {
      auto connection = openOne(i);
      {
        DescriptorsFull full;
        sendLast();
        EXPECT_TRUE(connection->closesWithin(std::chrono::seconds(5))) << "connection " << i << " was left silent";
      }
    }
    auto next = openOne(3);
    sendLast();
    std::string received;
    const WireMessage served = wireMessage(*next, received);
    EXPECT_EQ(served.payload, message);
    dropOnceWritten(service, opened);
  }
  spdlog::set_default_logger(previous);
  const std::string logged = log.str();
  size_t lines = 0;
  for (size_t at = logged.find("could not be written to"); at != std::string::npos;
       at = logged.find("could not be written to", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << logged;
  EXPECT_NE(logged.find("error|"), std::string::npos) << logged;
}

}  // namespace
}  // namespace kalvex::server

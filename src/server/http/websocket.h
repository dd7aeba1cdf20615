// Websocket routes: a GET route whose handler takes the connection over.
//
// A request without an upgrade is answered 404 "Only WebSocket connections are supported."
// (HTML), which the cascade passes on. An upgrade is accepted, handed to `onOpen`, and the
// pipeline sees a HijackSignal.
//
// Beast answers the upgrade, agreeing on permessage-deflate with a client that offers it; after
// that the socket writes and reads its frames itself. Beast compresses only while it writes, on
// the loop, one frame at a time: a message of tens of megabytes deflated beforehand, on other
// threads, could not go out through it. One writer sends whole frames, a message in frames of
// 64 KiB and any control frame (a pong, the close) between two of them, so nothing cuts into a
// frame. Sent uncompressed, a message is framed as Beast frames it. A message of more than one
// frame is written beside the loop (frame_writer.h), a few megabytes at a time; one whose pieces
// are made beside the loop (BodySource::handOver), plain or deflated, is made and written there
// whole. Either way a control frame waits for one frame of the message at most.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/body_source.h"
#include "server/http/frame_writer.h"
#include "server/http/result.h"
#include "server/http/stall_watch.h"

namespace kalvex::server {

class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  // The payload bytes of a frame of a long message; Beast's write buffer made the same frames.
  static constexpr size_t kFrameBytes = 64 * 1024;
  // About the bytes of a long message handed to the frame writer at a time.
  static constexpr size_t kBatchBytes = 4 * 1024 * 1024;

  explicit WebSocket(beast::tcp_stream stream);

  // permessage-deflate as agreed in the handshake: a message's payload is then a raw deflate
  // stream within this window, ended by a sync flush without its last four bytes (00 00 ff ff).
  // No message refers back to an earlier one, so it inflates whether or not the client keeps
  // its context.
  struct Deflate {
    int windowBits = 15;
  };
  const std::optional<Deflate>& deflate() const { return deflate_; }

  // Queues a text message; messages go out in order. Ignored once closed or closing. Deflated
  // here when agreed: meant for small messages.
  void send(std::string text);
  // Queues a text message made elsewhere: `payload`'s pieces joined are the frames' payload, as
  // `deflate()` describes when `deflated`. A piece that fails ends the connection.
  void send(std::shared_ptr<BodySource> payload, bool deflated);
  // Close codes the service sends of its own accord.
  static constexpr uint16_t kNormalClosure = 1000;
  static constexpr uint16_t kGoingAway = 1001;  // the service is stopping
  // Closes the socket with `code`: the close frame goes at once, or between two frames of a
  // message being written; queued messages and the rest of that one are dropped, and the
  // connection ends once the peer answers the close.
  void close(uint16_t code = kNormalClosure);
  bool isOpen() const { return open_; }
  // Open with nothing queued or being written.
  bool idle() const { return open_ && !closing_ && !writing_ && queue_.empty(); }
  // Called each time everything queued has been written.
  void onIdle(std::function<void()> callback) { onIdle_ = std::move(callback); }
  // A peer that takes no byte of what is being written for `limit` is closed: a close frame
  // (1008) where it can go between two frames at once, and the connection ends (a peer that
  // stops reading would otherwise hold the message, and anything queued after it, for ever). A
  // peer that keeps taking bytes, however slowly, is never cut. Set before the first message.
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
  // Drops the connection without a closing handshake.
  void abort();
  asio::any_io_executor executor() { return stream_.get_executor(); }
  // Called once when the socket closes, from either side.
  void onClose(std::function<void()> callback) { onClose_ = std::move(callback); }

  Task<void> accept(const Request::Message& upgrade);
  // Reads frames until the socket closes, answering pings and the peer's close; messages are
  // dropped. Started by the websocket route.
  Task<void> run();

  // A payload made whole, for `send`.
  static std::shared_ptr<BodySource> whole(std::string payload);
  // A small message's payload as a client that agreed on `deflate` takes it.
  static std::string deflated(std::string_view text, const Deflate& deflate);

 private:
  struct Outgoing {
    std::shared_ptr<BodySource> payload;
    bool deflated = false;
  };
  enum class Opcode : uint8_t { kContinuation = 0, kText = 1, kClose = 8, kPing = 9, kPong = 10 };

  // A message's pieces taken and not yet written, and their bytes.
  struct Taken {
    std::deque<std::string> held;
    size_t ready = 0;
    bool made = false;  // every piece of the payload has been taken
  };

  void queueControl(Opcode opcode, std::string payload);
  void startWriting();
  Task<void> writeQueued();
  // Writes `message` in frames; false when the connection ended meanwhile.
  Task<bool> writeMessage(Outgoing message);
  // Writes a message that the frame writer makes itself; false when the connection ended
  // meanwhile. `sent`: the payload bytes written.
  Task<bool> writeMade(std::shared_ptr<const BodyPieces> pieces, bool deflated, size_t& sent);
  // Takes pieces of `message` until `taken` holds more than `bytes` or the whole payload; false
  // when the connection ended meanwhile.
  Task<bool> take(Outgoing& message, Taken& taken, size_t bytes);
  Task<bool> writeFrame(Opcode opcode, bool fin, bool compressed, std::string_view payload);
  // A frame whose payload is these buffers joined.
  Task<bool> writeFrame(Opcode opcode, bool fin, bool compressed, const std::vector<asio::const_buffer>& payload);
  Task<bool> writeControls();
  // The frame writer, made when first wanted; nothing when it cannot be made (the connection then
  // ends, and the failure is logged).
  FrameWriter* frameWriter();
  void pauseForControls();
  // Ends the connection after the frame writer failed or found the peer stalled.
  void endWriting(const FrameWriter::Written& written);
  // Ends the connection of a peer that took nothing for the stall limit while a frame was
  // written on the loop, with the rest of the frame and a close frame when they fit at once.
  void endStalled();
  void watchIdle();
  // Reads until `buffer` holds at least `bytes`; false once the connection has ended.
  Task<bool> readUntil(beast::flat_buffer& buffer, size_t bytes);
  void closed();

  beast::websocket::stream<beast::tcp_stream> handshake_;  // Beast's part: the upgrade's answer
  beast::tcp_stream& stream_;
  std::optional<Deflate> deflate_;
  std::deque<Outgoing> queue_;
  std::deque<std::pair<Opcode, std::string>> controls_;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;    // a close was queued or sent: no message follows
  bool closeSent_ = false;  // our close frame is on the wire
  bool peerClosed_ = false;
  bool heard_ = false;      // a frame came in since the idle watch last looked
  bool pinged_ = false;
  // Silence from the peer this long is answered with a ping; as long again after it ends the
  // connection (InputLimits::streamPingSeconds when the socket is made).
  std::chrono::seconds pingInterval_;
  std::optional<asio::steady_timer> idleTimer_;
  std::optional<asio::steady_timer> closeWait_;  // for the peer's close after ours
  std::function<void()> onClose_;
  std::function<void()> onIdle_;
  std::optional<std::chrono::milliseconds> stallLimit_;
  // The frame written on the loop, the bytes of it taken so far, and the watch of its peer
  // (made with the first such frame, when there is a stall limit).
  std::vector<asio::const_buffer> frameBuffers_;  // its head and payload
  size_t frameSent_ = 0;
  std::optional<StallWatch> stallWatch_;
  std::unique_ptr<FrameWriter> frameWriter_;  // made for the first message of more than one frame
};

// The handler of a websocket route.
ResultHandler webSocketHandler(std::function<void(std::shared_ptr<WebSocket>)> onOpen);

}  // namespace kalvex::server

#include "server/http/websocket.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "server/http/connection.h"
#include "server/http/deflate_pieces.h"
#include "common/spread_work.h"
#include "server/http/freed_memory.h"
#include "server/http/served_connections.h"
#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

// The whole payload at once: a message made before it is queued.
class WholePayload : public BodySource {
 public:
  explicit WholePayload(std::string payload) : payload_(std::move(payload)) {}
  Task<std::optional<std::string>> next() override {
    if (given_) co_return std::nullopt;
    given_ = true;
    co_return std::optional<std::string>(std::move(payload_));
  }

 private:
  std::string payload_;
  bool given_ = false;
};

// Failures of the writing machinery (no descriptor or thread left) come in storms, one per
// connection: the first is logged, then at most one line a minute telling how many followed.
void noteWriteFailure(const std::string& what) {
  static std::mutex mutex;
  static std::optional<std::chrono::steady_clock::time_point> loggedAt;
  static size_t unlogged = 0;
  constexpr auto kQuiet = std::chrono::minutes(1);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex);
  if (loggedAt && now - *loggedAt < kQuiet) {
    ++unlogged;
    return;
  }
  if (unlogged > 0) {
    spdlog::error("A websocket connection could not be written to, so it was closed: {} ({} more since the last "
                  "such line)", what, unlogged);
  } else {
    spdlog::error("A websocket connection could not be written to, so it was closed: {}", what);
  }
  loggedAt = now;
  unlogged = 0;
}

// A close frame's payload: the code alone.
std::string closePayload(uint16_t code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

// How long our close waits for the peer's (Beast's suggested handshake time).
constexpr std::chrono::seconds kCloseWait{30};
constexpr size_t kReadBytes = 64 * 1024;

// The terms Beast put in its answer: "permessage-deflate" with its parameters, or nothing.
std::optional<WebSocket::Deflate> agreedDeflate(std::string_view extensions) {
  if (extensions.find("permessage-deflate") == std::string_view::npos) return std::nullopt;
  WebSocket::Deflate terms;
  constexpr std::string_view kWindow = "server_max_window_bits=";
  if (const size_t at = extensions.find(kWindow); at != std::string_view::npos) {
    int bits = 0;
    for (size_t i = at + kWindow.size(); i < extensions.size() && extensions[i] >= '0' && extensions[i] <= '9'; ++i) {
      bits = bits * 10 + (extensions[i] - '0');
    }
    // zlib's raw deflate takes 9 to 15; Beast answers no fewer than 9.
    if (bits >= 9 && bits <= 15) terms.windowBits = bits;
  }
  return terms;
}

}  // namespace

WebSocket::WebSocket(beast::tcp_stream stream)
    : handshake_(std::move(stream)),
      stream_(handshake_.next_layer()),
      pingInterval_(InputLimits::current().streamPingSeconds) {}

std::string WebSocket::deflated(std::string_view text, const Deflate& deflate) {
  std::string out;
  appendDeflatedPiece(text, deflate.windowBits, out);
  endDeflatedMessage(out);
  return out;
}

Task<void> WebSocket::accept(const Request::Message& upgrade) {
  stream_.expires_never();
  // Beast times the handshake only: the socket watches the peer's silence itself afterwards.
  handshake_.set_option(beast::websocket::stream_base::timeout{std::chrono::seconds(30),
                                                                beast::websocket::stream_base::none(), false});
  // Compression is agreed only with a client that offers permessage-deflate in its upgrade;
  // any other client is sent the same frames as without it.
  beast::websocket::permessage_deflate offer;
  offer.server_enable = true;
  handshake_.set_option(offer);
  // Called once the answer holds the agreed extension.
  handshake_.set_option(beast::websocket::stream_base::decorator([this](beast::websocket::response_type& answer) {
    const auto extensions = answer[http::field::sec_websocket_extensions];
    deflate_ = agreedDeflate(std::string_view(extensions.data(), extensions.size()));
  }));
  co_await handshake_.async_accept(upgrade, asio::use_awaitable);
  // Without it a pong could wait behind megabytes the kernel took of a long message.
  if (!boundUnsent(stream_.socket().native_handle())) spdlog::debug("The websocket's unsent bytes cannot be bounded");
  open_ = true;
}

std::shared_ptr<BodySource> WebSocket::whole(std::string payload) {
  return std::make_shared<WholePayload>(std::move(payload));
}

void WebSocket::send(std::string text) {
  if (!open_ || closing_) return;
  if (deflate_) {
    send(whole(deflated(text, *deflate_)), true);
  } else {
    send(whole(std::move(text)), false);
  }
}

void WebSocket::send(std::shared_ptr<BodySource> payload, bool deflated) {
  if (!open_ || closing_) return;
  queue_.push_back(Outgoing{std::move(payload), deflated});
  startWriting();
}

void WebSocket::queueControl(Opcode opcode, std::string payload) {
  if (closeSent_) return;  // nothing follows our close
  controls_.emplace_back(opcode, std::move(payload));
  // A message being made beside the loop stops at its next frame for it.
  if (frameWriter_) frameWriter_->pause();
  startWriting();
}

void WebSocket::startWriting() {
  if (writing_ || !open_) return;
  writing_ = true;
  asio::co_spawn(executor(), [self = shared_from_this()] { return self->writeQueued(); }, asio::detached);
}

Task<void> WebSocket::writeQueued() {
  auto self = shared_from_this();
  try {
    while (open_) {
      if (!co_await writeControls()) break;
      if (closing_ || queue_.empty()) break;
      Outgoing next = std::move(queue_.front());
      queue_.pop_front();
      if (!co_await writeMessage(std::move(next))) break;
    }
  } catch (const std::exception& e) {
    // Nothing more can be written in order: the connection ends rather than go silent.
    noteWriteFailure(e.what());
    abort();
  }
  writing_ = false;
  if (idle() && onIdle_) onIdle_();
}

Task<bool> WebSocket::writeControls() {
  while (open_ && !controls_.empty()) {
    auto [opcode, payload] = std::move(controls_.front());
    controls_.pop_front();
    if (!co_await writeFrame(opcode, true, false, payload)) co_return false;
    if (opcode != Opcode::kClose) continue;
    closeSent_ = true;
    if (peerClosed_) {
      // Both closes have crossed: the server ends the TCP connection.
      abort();
      co_return false;
    }
    closeWait_.emplace(executor(), kCloseWait);
    closeWait_->async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (ec) return;
      if (auto socket = weak.lock()) socket->abort();
    });
  }
  co_return open_;
}

Task<bool> WebSocket::writeMessage(Outgoing message) {
  Taken taken;
  size_t sent = 0;
  bool ok = true;
  if (std::shared_ptr<const BodyPieces> pieces = message.payload->handOver()) {
    ok = co_await writeMade(std::move(pieces), message.deflated, sent);
  } else if (ok = co_await take(message, taken, kFrameBytes); ok && taken.made && taken.ready <= kFrameBytes) {
    // One frame: written here, as a control frame is.
    std::vector<asio::const_buffer> frame;
    for (const auto& piece : taken.held) frame.emplace_back(piece.data(), piece.size());
    ok = co_await writeFrame(Opcode::kText, true, message.deflated, frame);
    sent = taken.ready;
  } else {
    // A longer one goes to the frame writer a batch at a time; a pong or the close may go
    // between any two of its frames.
    bool first = true;
    while (ok) {
      ok = co_await take(message, taken, kBatchBytes);
      if (!ok) break;
      FrameWriter* writer = frameWriter();
      if (!writer) {
        ok = false;
        break;
      }
      const bool last = taken.made;
      LoopFuture<FrameWriter::Written> writing =
          writer->write(FrameWriter::Batch{std::exchange(taken.held, {}), first, last, message.deflated});
      pauseForControls();
      FrameWriter::Written written = co_await writing.take();
      sent += written.bytes;
      if (written.frames > 0) first = false;
      if (!written.ok) {
        endWriting(written);
        ok = false;
        break;
      }
      taken.held = std::move(written.rest);
      taken.ready = 0;
      for (const auto& piece : taken.held) taken.ready += piece.size();
      ok = open_;
      if (!ok || (last && !written.paused)) break;
      ok = co_await writeControls() && !closing_;
    }
  }
  releaseFreedMemoryLater(executor(), sent);
  co_return ok;
}

Task<bool> WebSocket::writeMade(std::shared_ptr<const BodyPieces> pieces, bool deflated, size_t& sent) {
  FrameWriter* writer = frameWriter();
  if (!writer) co_return false;
  bool begun = false;
  for (;;) {
    LoopFuture<FrameWriter::Written> writing =
        begun ? writer->resume() : writer->writeMade(std::move(pieces), deflated, sideHelpers());
    begun = true;
    pauseForControls();
    FrameWriter::Written written;
    try {
      written = co_await writing.take();
    } catch (const std::exception& e) {
      spdlog::warn("A websocket message could not be made, so its connection ends: {}", e.what());
      abort();
      co_return false;
    }
    sent += written.bytes;
    if (!written.ok) {
      endWriting(written);
      co_return false;
    }
    if (!open_) co_return false;
    if (!written.paused) co_return true;
    // A pong or the close goes between two frames of the message.
    if (!co_await writeControls() || closing_) {
      writer->drop();
      co_return false;
    }
  }
}

FrameWriter* WebSocket::frameWriter() {
  if (frameWriter_) return frameWriter_.get();
  try {
    frameWriter_ = std::make_unique<FrameWriter>(executor(), stream_.socket().native_handle(), kFrameBytes,
                                                 stallLimit_.value_or(std::chrono::milliseconds(0)));
  } catch (const std::exception& e) {
    // No descriptor or thread left: this connection cannot be written to, and ends; the next
    // one may fare better once some are freed.
    noteWriteFailure(e.what());
    abort();
    return nullptr;
  }
  return frameWriter_.get();
}

void WebSocket::pauseForControls() {
  // A control frame queued before the write began stops it at its first frame boundary.
  if (frameWriter_ && !controls_.empty()) frameWriter_->pause();
}

void WebSocket::endWriting(const FrameWriter::Written& written) {
  if (written.closeSent) closeSent_ = true;
  abort();
}

void WebSocket::endStalled() {
  // The rest of the frame being written on the loop, past the bytes the peer took.
  std::vector<iovec> rest;
  size_t skip = frameSent_;
  for (const auto& buffer : frameBuffers_) {
    const size_t n = std::min(skip, buffer.size());
    skip -= n;
    if (buffer.size() > n) rest.push_back(iovec{const_cast<char*>(static_cast<const char*>(buffer.data())) + n, buffer.size() - n});
  }
  // Written from here the frame's bytes go before the close; the write under way ends with the
  // socket, before it could write them again.
  if (!closeSent_) closeSent_ = closeAfterFrame(stream_.socket().native_handle(), std::move(rest), kStalledCloseCode);
  abort();
}

Task<bool> WebSocket::take(Outgoing& message, Taken& taken, size_t bytes) {
  while (!taken.made && taken.ready <= bytes) {
    std::optional<std::string> piece;
    try {
      piece = co_await message.payload->next();
    } catch (const std::exception& e) {
      // A message cut short cannot be ended well: the connection goes, and the client may come
      // again.
      spdlog::warn("A websocket message could not be made, so its connection ends: {}", e.what());
      abort();
      co_return false;
    }
    if (!open_) co_return false;
    if (!piece) {
      taken.made = true;
      break;
    }
    if (piece->empty()) continue;
    taken.ready += piece->size();
    taken.held.push_back(std::move(*piece));
  }
  co_return true;
}

Task<bool> WebSocket::writeFrame(Opcode opcode, bool fin, bool compressed, std::string_view payload) {
  const std::vector<asio::const_buffer> buffers{asio::buffer(payload.data(), payload.size())};
  co_return co_await writeFrame(opcode, fin, compressed, buffers);
}

Task<bool> WebSocket::writeFrame(Opcode opcode, bool fin, bool compressed, const std::vector<asio::const_buffer>& payload) {
  const FrameHead head = frameHead(static_cast<uint8_t>(opcode), fin, compressed, asio::buffer_size(payload));
  frameBuffers_.assign(1, asio::buffer(head.bytes.data(), head.size));
  frameBuffers_.insert(frameBuffers_.end(), payload.begin(), payload.end());
  frameSent_ = 0;
  if (stallLimit_ && !stallWatch_) stallWatch_.emplace(executor(), stream_.socket().native_handle(), *stallLimit_);
  if (stallWatch_) {
    stallWatch_->begin([weak = weak_from_this()] {
      if (auto self = weak.lock(); self && self->open_) self->endStalled();
    });
  }
  beast::error_code ec;
  // Each step of the write that takes bytes counts as progress.
  auto progress = [this](const beast::error_code& failed, size_t sent) -> size_t {
    if (sent > frameSent_) {
      frameSent_ = sent;
      if (stallWatch_) stallWatch_->progressed();
    }
    return asio::transfer_all()(failed, sent);
  };
  co_await asio::async_write(stream_, frameBuffers_, progress, asio::redirect_error(asio::use_awaitable, ec));
  if (stallWatch_) stallWatch_->end();
  frameBuffers_.clear();
  if (ec) {
    abort();
    co_return false;
  }
  co_return open_;
}

void WebSocket::abort() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
  closed();
}

void WebSocket::close(uint16_t code) {
  if (!open_ || closing_) return;
  closing_ = true;
  queue_.clear();
  queueControl(Opcode::kClose, closePayload(code));
}

void WebSocket::watchIdle() {
  if (!idleTimer_) idleTimer_.emplace(executor());
  idleTimer_->expires_after(pingInterval_);
  idleTimer_->async_wait([weak = weak_from_this()](beast::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || !self->open_) return;
    if (self->heard_) {
      self->heard_ = false;
      self->pinged_ = false;
    } else if (!self->pinged_) {
      self->pinged_ = true;
      self->queueControl(Opcode::kPing, "");
    } else {
      self->abort();
      return;
    }
    self->watchIdle();
  });
}

Task<bool> WebSocket::readUntil(beast::flat_buffer& buffer, size_t bytes) {
  beast::error_code ec;
  while (buffer.size() < bytes) {
    const size_t read =
        co_await stream_.async_read_some(buffer.prepare(kReadBytes), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    buffer.commit(read);
  }
  co_return true;
}

Task<void> WebSocket::run() {
  auto self = shared_from_this();
  watchIdle();
  beast::flat_buffer buffer;
  auto bytesAt = [&](size_t i) { return static_cast<const uint8_t*>(buffer.data().data())[i]; };
  uint16_t protocolError = 0;
  while (open_ && !peerClosed_) {
    if (!co_await readUntil(buffer, 2)) break;
    const uint8_t first = bytesAt(0), second = bytesAt(1);
    const bool fin = first & 0x80;
    const uint8_t opcode = first & 0x0F;
    const bool masked = second & 0x80;
    uint64_t length = second & 0x7F;
    const size_t lengthBytes = length == 126 ? 2 : length == 127 ? 8 : 0;
    const size_t headBytes = 2 + lengthBytes + (masked ? 4 : 0);
    if (!co_await readUntil(buffer, headBytes)) break;
    if (lengthBytes > 0) {
      length = 0;
      for (size_t i = 0; i < lengthBytes; ++i) length = length << 8 | bytesAt(2 + i);
    }
    const bool control = opcode >= 8;
    const bool knownOpcode = opcode <= 2 || (opcode >= 8 && opcode <= 10);
    // RSV1 marks a compressed message, and only where deflate was agreed.
    const bool rsvOk = (first & 0x30) == 0 && (!(first & 0x40) || (deflate_ && !control));
    if (!masked || !knownOpcode || !rsvOk || (control && (!fin || length > 125))) {
      protocolError = 1002;
      break;
    }
    std::array<uint8_t, 4> mask{};
    for (size_t i = 0; i < 4; ++i) mask[i] = bytesAt(2 + lengthBytes + i);
    buffer.consume(headBytes);
    heard_ = true;
    if (!control) {
      // A message from the client is read and dropped, however long.
      uint64_t left = length;
      bool ended = false;
      while (left > 0 && !ended) {
        ended = !co_await readUntil(buffer, 1);
        const size_t dropped = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        buffer.consume(dropped);
        left -= dropped;
      }
      if (ended) break;
      continue;
    }
    if (!co_await readUntil(buffer, length)) break;
    std::string payload(static_cast<size_t>(length), '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(bytesAt(i) ^ mask[i % 4]);
    buffer.consume(payload.size());
    if (opcode == static_cast<uint8_t>(Opcode::kPing)) {
      if (!closing_) queueControl(Opcode::kPong, std::move(payload));
    } else if (opcode == static_cast<uint8_t>(Opcode::kClose)) {
      peerClosed_ = true;
      if (closeSent_) {
        abort();
      } else if (open_) {
        // Our answer echoes the peer's code; the connection ends once it is written.
        closing_ = true;
        queue_.clear();
        queueControl(Opcode::kClose, payload.substr(0, std::min<size_t>(payload.size(), 2)));
      }
    }
  }
  if (protocolError != 0 && open_ && !closing_) {
    closing_ = true;
    peerClosed_ = true;  // nothing more is read: the connection ends once the close is written
    queue_.clear();
    queueControl(Opcode::kClose, closePayload(protocolError));
  } else if (!peerClosed_) {
    abort();
  }
}

void WebSocket::closed() {
  if (!open_) return;
  open_ = false;
  queue_.clear();
  controls_.clear();
  onIdle_ = nullptr;
  if (idleTimer_) idleTimer_->cancel();
  if (closeWait_) closeWait_->cancel();
  if (stallWatch_) stallWatch_->end();
  if (auto cb = std::exchange(onClose_, nullptr)) cb();
}

ResultHandler webSocketHandler(std::function<void(std::shared_ptr<WebSocket>)> onOpen) {
  return [onOpen = std::move(onOpen)](Request& request) -> Task<Result> {
    if (!request.isWebSocketUpgrade() || !request.connection()) {
      co_return Response::text(404, "Only WebSocket connections are supported.", "text/html");
    }
    auto socket = std::make_shared<WebSocket>(request.connection()->release());
    bool accepted = true;
    try {
      co_await socket->accept(request.message());
    } catch (const boost::system::system_error&) {
      accepted = false;  // the peer went away during the handshake
    }
    if (accepted) {
      asio::co_spawn(socket->executor(), socket->run(), asio::detached);
      // The listener's stop closes it too, as it closes the connections it still serves.
      if (auto served = request.connection()->served.lock()) served->keep(socket);
      onOpen(socket);
    }
    throw HijackSignal();
  };
}

}  // namespace kalvex::server

#include "server/assets/assets_stream.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "common/ended_by_stop.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"
#include "server/http/freed_memory.h"
#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

// A message that could not be made: its change goes out with the next one, unless the stop ended
// the making (nobody is served any more).
void noteSkipped(const std::exception& e) {
  if (endedByStop(e)) {
    spdlog::info("The asset stream's next message was ended by the stop");
  } else {
    spdlog::warn("The asset stream skipped a change: {}", e.what());
  }
}

}  // namespace

AssetsStream::AssetsStream(asio::any_io_executor executor, database::Database& database,
                           storage::AssetsDatabaseFacade& assets, SerialWorker& encoder)
    : executor_(executor), database_(database), assets_(assets), encoder_(encoder), pushTimer_(executor) {}

AssetsStream::~AssetsStream() {
  subscription_.cancel();
  if (auto socket = std::exchange(socket_, nullptr)) {
    socket->onClose(nullptr);
    socket->onIdle(nullptr);
    socket->close();
  }
}

void AssetsStream::open(std::shared_ptr<WebSocket> socket) {
  if (socket_ == socket) return;
  if (socket_) {
    auto previous = std::exchange(socket_, nullptr);
    end(previous.get());
    previous->close();
  }
  socket_ = socket;
  socket->setStallLimit(std::chrono::seconds(InputLimits::current().streamStallSeconds));
  socket->onClose([this, raw = socket.get()] { end(raw); });
  // Called by the socket, which drops it once closed; the stream clears it when it goes.
  socket->onIdle([this] { push(); });
  asio::co_spawn(executor_, follow(std::move(socket)), asio::detached);
}

Task<void> AssetsStream::follow(std::shared_ptr<WebSocket> socket) {
  try {
    co_await database_.waitForOpen();
  } catch (const std::exception& e) {
    spdlog::warn("The assets stream could not be served: {}", e.what());
    co_return;
  }
  if (socket_ != socket || !socket->isOpen()) co_return;
  if (!subscription_.active()) {
    subscription_ = database_.onTableChange(std::string(database::MoorAsset::kTableName), [this] { changed(); });
  }
  changed();  // the first message is the collection as it stands
}

void AssetsStream::changed() {
  behind_ = true;
  push();
}

void AssetsStream::push() {
  // A plain message is made while it is written: its time ends once the socket has taken it
  // (the socket calls here as soon as it has).
  if (writtenSince_ && socket_ && socket_->idle()) {
    const auto now = std::chrono::steady_clock::now();
    nextPushAt_ = now + (now - *writtenSince_);
    writtenSince_.reset();
  }
  if (!socket_ || !behind_ || encoding_ || !socket_->idle()) return;  // an idle socket calls again
  const auto now = std::chrono::steady_clock::now();
  if (now < nextPushAt_) {
    if (!pushArmed_) {
      pushArmed_ = true;
      pushTimer_.expires_at(nextPushAt_);
      pushTimer_.async_wait([this](boost::system::error_code ec) {
        if (ec) return;
        pushArmed_ = false;
        push();
      });
    }
    return;
  }
  behind_ = false;
  encoding_ = true;
  asio::co_spawn(executor_, send(socket_), asio::detached);
}

Task<void> AssetsStream::send(std::shared_ptr<WebSocket> socket) {
  // Paced by the whole work of a message, most of which runs beside the loop but takes the
  // machine's cores all the same: while changes keep coming, the stream makes messages at most
  // half of the time.
  const auto begun = std::chrono::steady_clock::now();
  std::optional<storage::AssetsDatabaseFacade::SnapshotParts> parts;
  try {
    // As a listing's: a large content whose file is damaged leaves its asset out here too.
    parts = co_await listingParts(assets_, encoder_);
  } catch (const std::exception& e) {
    noteSkipped(e);
  }
  std::shared_ptr<const BodyPieces> payload;
  if (parts && socket_ == socket && socket->isOpen() && socket->deflate()) {
    try {
      LoopFuture<std::shared_ptr<const BodyPieces>> deflated = deflate(std::move(*parts), *socket->deflate());
      payload = co_await deflated.take();
    } catch (const std::exception& e) {
      noteSkipped(e);
    }
  }
  encoding_ = false;
  if (parts && socket_ == socket && socket->isOpen()) {
    const auto now = std::chrono::steady_clock::now();
    nextPushAt_ = now + (now - begun);
    if (!socket->deflate()) {
      // Plain text goes out piece by piece as it is made, like a listing: the whole text of ten
      // thousand assets is tens of megabytes of fresh memory.
      socket->send(std::make_shared<CollectionBody>(encoder_, std::move(*parts)), false);
      writtenSince_ = begun;
    } else if (payload) {
      // Written as a plain one is, a few of its pieces at a time.
      socket->send(std::make_shared<CollectionBody>(encoder_, std::move(payload)), true);
    }
  }
  // A change, or a new client, that came while this message was put together.
  push();
}

LoopFuture<std::shared_ptr<const BodyPieces>> AssetsStream::deflate(storage::AssetsDatabaseFacade::SnapshotParts parts,
                                              WebSocket::Deflate terms) {
  return encoder_.run([deflated = deflated_, parts = std::move(parts), terms] {
    return deflated->message(parts, terms.windowBits, CollectionPieces::helpers());
  });
}

void AssetsStream::end(const WebSocket* socket) {
  if (socket_.get() == socket) socket_.reset();
  if (socket_) return;
  // Nothing is followed, packaged, encoded or kept while no socket is current.
  subscription_.cancel();
  // The deflated texts of tens of thousands of assets are let go of beside the loop.
  freeBesideLoop(std::exchange(deflated_, std::make_shared<KeptDeflatedAssets>()));
  behind_ = false;
  writtenSince_.reset();
  pushArmed_ = false;
  pushTimer_.cancel();
}

}  // namespace kalvex::server

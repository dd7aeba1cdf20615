// GET "/assets/stream": a websocket that pushes the whole asset collection to one client, first
// as it stands and then whenever the asset table has changed since its last message and the
// socket has written everything before it; a socket that is behind so skips the collections it
// could not take. Making a message takes at most about half of the time: the next one waits as
// long as the last one took to make (a plain one, made while it is written, until written). The loop takes the collection's order and kept texts; the
// rest is done beside it, one message at a time: the assets changed since are packaged there (as
// a listing packages them), and, for a client that agreed on deflate, the message is joined from
// each asset's deflated piece, kept from one message to the next, so that only the assets changed
// since are deflated again; for any other, its text is made piece by piece as it is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/loop/serial_worker.h"
#include "common/stream.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
#include "server/assets/kept_deflated_assets.h"
#include "server/http/asio.h"
#include "server/http/websocket.h"

namespace kalvex::server {

class AssetsStream {
 public:
  // `encoder` puts the collection's text together; it is shared with the listings.
  AssetsStream(asio::any_io_executor executor, database::Database& database, storage::AssetsDatabaseFacade& assets,
               SerialWorker& encoder);
  // Closes the current socket.
  ~AssetsStream();
  AssetsStream(const AssetsStream&) = delete;
  AssetsStream& operator=(const AssetsStream&) = delete;

  // A new client: it becomes the only one served, and the one before it is closed.
  void open(std::shared_ptr<WebSocket> socket);
  // Whether changes are being followed (only while a client is connected).
  bool followsChanges() const { return subscription_.active(); }
  // How many assets' deflated pieces have been made for the current client's messages.
  uint64_t deflatedPiecesMade() const { return deflated_->made(); }

 private:
  Task<void> follow(std::shared_ptr<WebSocket> socket);
  void changed();
  void push();
  Task<void> send(std::shared_ptr<WebSocket> socket);
  // The message deflated as `terms` say, by the encoder and, for many pieces, a few threads
  // beside it. Not a coroutine: GCC 12 mishandles a capturing closure built inside one and
  // handed on.
  LoopFuture<std::shared_ptr<const BodyPieces>> deflate(storage::AssetsDatabaseFacade::SnapshotParts parts, WebSocket::Deflate terms);
  void end(const WebSocket* socket);

  asio::any_io_executor executor_;
  database::Database& database_;
  storage::AssetsDatabaseFacade& assets_;
  SerialWorker& encoder_;
  // Used by the encoder's jobs, one message at a time; replaced, not cleared, when no client is
  // left, so that a job under way keeps its own.
  std::shared_ptr<KeptDeflatedAssets> deflated_ = std::make_shared<KeptDeflatedAssets>();
  Subscription subscription_;  // changes of the asset table, while a socket is current
  std::shared_ptr<WebSocket> socket_;
  bool behind_ = false;  // the socket has not been sent the newest collection
  std::chrono::steady_clock::time_point nextPushAt_;
  // When the plain message being written was begun: its writing is part of its making.
  std::optional<std::chrono::steady_clock::time_point> writtenSince_;
  asio::steady_timer pushTimer_;
  bool pushArmed_ = false;
  bool encoding_ = false;  // a message is being put together
};

}  // namespace kalvex::server

// GET "/assets/stream": a websocket that pushes the whole asset collection to one client, first
// as it stands and then whenever the asset table has changed since its last message and the
// socket has written everything before it; a socket that is behind so skips the collections it
// could not take. Building a message takes at most about half of the loop's time: the next one
// waits as long as the loop's share of the last one took (taking the kept texts), and the rest is
// done off the loop, one message at a time: for a client that agreed on deflate, the message is
// deflated in pieces on a few threads together before it is sent; for any other, its text is
// made piece by piece as it is written.
#pragma once

#include <chrono>
#include <memory>

#include "common/loop/serial_worker.h"
#include "common/stream.h"
#include "database/database.h"
#include "facades/assets_database_facade.h"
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

 private:
  Task<void> follow(std::shared_ptr<WebSocket> socket);
  void changed();
  void push();
  Task<void> send(std::shared_ptr<WebSocket> socket, std::chrono::steady_clock::duration loopTime,
                  storage::AssetsDatabaseFacade::SnapshotParts parts);
  // The message deflated as `terms` say, by the encoder and a few threads beside it. Not a
  // coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
  LoopFuture<std::string> deflate(storage::AssetsDatabaseFacade::SnapshotParts parts, WebSocket::Deflate terms);
  void end(const WebSocket* socket);

  asio::any_io_executor executor_;
  database::Database& database_;
  storage::AssetsDatabaseFacade& assets_;
  SerialWorker& encoder_;
  Subscription subscription_;  // changes of the asset table, while a socket is current
  std::shared_ptr<WebSocket> socket_;
  bool behind_ = false;  // the socket has not been sent the newest collection
  std::chrono::steady_clock::time_point nextPushAt_;
  asio::steady_timer pushTimer_;
  bool pushArmed_ = false;
  bool encoding_ = false;  // a message is being put together
};

}  // namespace kalvex::server

// A body made piece by piece while it is written, for answers too large to hold whole (the
// listing of the whole collection). Sent with HTTP/1.1 chunked transfer encoding, one chunk a
// piece.
//
// The listener asks for the next piece only once the previous one is written, so a slow reader
// holds back the making and the service holds one piece at a time. A HEAD request asks for
// none. A failure after the first piece cannot become an error answer (the head has gone): the
// connection is closed without the closing chunk, so the client sees a cut body, never a
// complete one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/http/asio.h"
#include "server/http/body_pieces.h"

namespace kalvex::server {

class BodySource {
 public:
  virtual ~BodySource() = default;
  // The next piece, or nothing once the body is complete. Runs on the loop; slow making belongs
  // on another thread, awaited here. An empty piece is skipped.
  virtual Task<std::optional<std::string>> next() = 0;
  // About how many bytes the whole body is, made or not: the work it stands for, also when the
  // client takes only part of it. 0 when not known.
  virtual size_t bytes() const { return 0; }
  // The whole body as pieces that a writer makes itself, on threads beside the loop, instead of
  // asking `next` for them one at a time; nothing when `next` alone gives them (or has begun to).
  // Once handed over, the body gives nothing more, and holds nothing of what it handed over (the
  // writer lets go of it beside the loop too).
  virtual std::shared_ptr<const BodyPieces> handOver() { return nullptr; }
};

}  // namespace kalvex::server

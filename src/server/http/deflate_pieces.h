// One websocket message deflated in pieces on several threads together, as pigz does: each piece
// is deflated by itself, with the text just before it as its dictionary, and ended by a sync
// flush, so the pieces joined are one raw deflate stream that a client inflates as if it had been
// made in one go. A message of tens of megabytes so costs a fraction of its time on one thread,
// and nothing of the loop's.
#pragma once

#include <cstddef>
#include <string>

#include "server/http/websocket.h"

namespace kalvex::server {

// The text to deflate, in pieces; called from several threads at once.
class DeflatedPieces {
 public:
  virtual ~DeflatedPieces() = default;
  virtual size_t count() const = 0;
  // Appends piece `i`'s text (the pieces joined are the whole text).
  virtual void text(size_t i, std::string& out) const = 0;
  // Appends text that ends where piece `i` begins: at least its last `bytes` bytes, or all of the
  // text before it when that is shorter.
  virtual void before(size_t i, size_t bytes, std::string& out) const = 0;
};

// The message's payload as `deflate` describes it, made on the calling thread and up to
// `helpers` more.
std::string deflatePieces(const DeflatedPieces& pieces, const WebSocket::Deflate& deflate, unsigned helpers);

}  // namespace kalvex::server

/*
 * Makes pieces on several threads, each into its own slot, so they return in order.
 */
#include "server/http/body_pieces.h"

#include "common/spread_work.h"

namespace kalvex::server {

std::vector<std::string> makePieces(const BodyPieces& pieces, size_t from, size_t count, unsigned helpers) {
  std::vector<std::string> made(count);
  spreadWorkOrThrow(count, helpers, [&](size_t i) {
    // With 256 KiB pieces, that is 384 KiB each.
    made[i].reserve(kBodyPieceBytes + kBodyPieceBytes / 2);
    pieces.text(from + i, made[i]);
  });
  return made;
}

}  // namespace kalvex::server

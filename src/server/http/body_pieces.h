// A text in pieces, which threads may make side by side, each by itself; the pieces joined in
// order are the whole text (the collection's listing and stream message, other store-sized lists).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvex::server {

// About the bytes of one piece of a store-sized body.
inline constexpr size_t kBodyPieceBytes = 256 * 1024;

class BodyPieces {
 public:
  virtual ~BodyPieces() = default;
  virtual size_t count() const = 0;
  // Appends piece `i`'s text.
  virtual void text(size_t i, std::string& out) const = 0;
  // About the bytes of all the pieces joined; 0 when not known.
  virtual size_t bytes() const { return 0; }
};

// Pieces [from, from + count) of `pieces`, made on the calling thread and `helpers` more, each
// with room for a piece and half as much again. A piece that could not be made fails the whole.
std::vector<std::string> makePieces(const BodyPieces& pieces, size_t from, size_t count, unsigned helpers);

// How many pieces are made at a time with `helpers` threads beside the caller: two each, so that
// a thread that finished early takes another while a long piece is made.
inline size_t piecesAtATime(unsigned helpers) { return 2 * (static_cast<size_t>(helpers) + 1); }

}  // namespace kalvex::server

// Pieces deflated apart and joined: what is refused (clients with real libraries are in the
// websocket tests).
#include "server/http/deflate_pieces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kalvex::server {
namespace {

TEST(DeflatePieces, AWindowZlibCannotMakeIsRefused) {
  // Each of these window sizes is expected to throw before anything is appended, so a refused
  // piece leaves the output string empty.
  for (const int bits : {0, 8, 16}) {
    std::string out;
    EXPECT_THROW(appendDeflatedPiece("text", bits, out), std::invalid_argument) << bits;
    EXPECT_TRUE(out.empty());
  }
  for (const int bits : {9, 15}) {
    std::string out;
    appendDeflatedPiece("text", bits, out);
    // A piece ends with the sync flush's four-byte tail, which lets pieces deflated apart be
    // joined one after another.
    EXPECT_EQ(out.substr(out.size() - 4), std::string("\x00\x00\xff\xff", 4)) << bits;
  }
}

TEST(DeflatePieces, OnlyJoinedPiecesEndAMessage) {
  for (const std::string& bad : {std::string(), std::string("\xff\xff", 2), std::string("not deflate")}) {
    std::string joined = bad;
    // Empty text, a two-byte fragment and plain text are all refused, since none ends with a
    // piece's tail.
    EXPECT_THROW(endDeflatedMessage(joined), std::logic_error);
  }
  std::string joined;
  appendDeflatedPiece("a", 15, joined);
  appendDeflatedPiece("b", 15, joined);
  const size_t size = joined.size();
  endDeflatedMessage(joined);
  // Ending a message strips exactly the last piece's four-byte tail, which a client puts back
  // before inflating.
  EXPECT_EQ(joined.size(), size - 4);
}

}  // namespace
}  // namespace kalvex::server

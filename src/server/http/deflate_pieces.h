// Websocket messages joined from pieces deflated apart. Each piece is raw deflate blocks that
// refer to nothing before them, ended by a full flush (an empty stored block, 00 00 ff ff, on a
// byte boundary), so pieces made at different times and on different threads join, in any order,
// into one valid deflate stream. A message so made never refers to an earlier one either: it
// inflates whether or not either side keeps its context between messages.
#pragma once

#include <string>
#include <string_view>

namespace kalvex::server {

// Appends `plain` deflated as such a piece, within a window of 2^`windowBits` bytes (9 to 15).
void appendDeflatedPiece(std::string_view plain, int windowBits, std::string& out);

// The bytes of the full flush that ends each piece (00 00 ff ff), of which a message's payload
// leaves out its last.
inline constexpr size_t kFlushTailBytes = 4;
bool endsWithFlush(std::string_view deflated);

// Turns joined pieces into a message's payload: the last flush's 00 00 ff ff goes, which the
// client puts back (permessage-deflate). `joined` holds at least one piece.
void endDeflatedMessage(std::string& joined);

}  // namespace kalvex::server

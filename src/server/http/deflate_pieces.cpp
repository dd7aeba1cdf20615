#include "server/http/deflate_pieces.h"

#include <stdexcept>

#include <zlib.h>

namespace kalvex::server {

namespace {

// The fastest level: the streams' JSON repeats its keys and identifiers, so it already shrinks
// the text many times, and a piece is made again at each change of what it holds.
constexpr int kLevel = 1;

// A deflate stream kept by each thread and reset between pieces: setting one up anew takes and
// clears a few hundred kilobytes, many times a piece of a few kilobytes.
class Deflater {
 public:
  ~Deflater() {
    if (bits_ != 0) deflateEnd(&z_);
  }
  z_stream& reset(int windowBits) {
    if (bits_ == windowBits) {
      if (deflateReset(&z_) != Z_OK) throw std::runtime_error("A websocket message could not be deflated: no reset");
      return z_;
    }
    if (bits_ != 0) deflateEnd(&z_);
    bits_ = 0;
    z_ = z_stream{};
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("A websocket message could not be deflated: no deflate stream");
    }
    bits_ = windowBits;
    return z_;
  }

 private:
  z_stream z_{};
  int bits_ = 0;
};

}  // namespace

void appendDeflatedPiece(std::string_view plain, int windowBits, std::string& out) {
  if (windowBits < 9 || windowBits > 15) throw std::invalid_argument("A deflate window of 2^9 to 2^15 bytes is needed");
  thread_local Deflater deflater;
  z_stream& z = deflater.reset(windowBits);
  const size_t start = out.size();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  // Through a small buffer: room for the bound of the whole piece would be about its plain size,
  // which `out` would go on holding once the deflated bytes took a fraction of it.
  Bytef chunk[16 * 1024];
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    // A full flush: nothing after the piece may refer into it, whatever follows it.
    if (::deflate(&z, Z_FULL_FLUSH) != Z_OK) {
      out.resize(start);
      throw std::runtime_error("A websocket message could not be deflated");
    }
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in != 0);
}

bool endsWithFlush(std::string_view deflated) {
  return deflated.size() >= kFlushTailBytes && deflated.substr(deflated.size() - kFlushTailBytes) ==
                                                   std::string_view("\x00\x00\xff\xff", kFlushTailBytes);
}

void endDeflatedMessage(std::string& joined) {
  if (!endsWithFlush(joined)) throw std::logic_error("A deflated websocket message does not end with a flush");
  joined.resize(joined.size() - kFlushTailBytes);
}

}  // namespace kalvex::server

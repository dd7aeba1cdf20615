#include "server/http/deflate_pieces.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "common/spread_work.h"

namespace kalvex::server {

namespace {

// The same level as a small message's: the streams' JSON repeats its keys and identifiers, so
// the fastest level already shrinks it many times.
constexpr int kLevel = 1;

// Appends `plain` deflated, with `dictionary` as the text before it, ended by a sync flush.
void deflatePiece(std::string_view plain, std::string_view dictionary, int windowBits, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("no deflate stream");
  }
  std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&z, deflateEnd);
  const size_t window = size_t{1} << windowBits;
  if (dictionary.size() > window) dictionary = dictionary.substr(dictionary.size() - window);
  if (!dictionary.empty() &&
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size())) != Z_OK) {
    throw std::runtime_error("the dictionary was refused");
  }
  const size_t start = out.size();
  out.resize(start + deflateBound(&z, plain.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  z.avail_out = static_cast<uInt>(out.size() - start);
  if (::deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0 || z.avail_out == 0) {
    throw std::runtime_error("a piece did not fit its bound");
  }
  out.resize(start + z.total_out);
}

}  // namespace

std::string deflatePieces(const DeflatedPieces& pieces, const WebSocket::Deflate& deflate, unsigned helpers) {
  const size_t count = pieces.count();
  std::vector<std::string> deflated(count);
  std::vector<std::optional<std::string>> failures(count);
  spreadWork(count, helpers, [&](size_t i) {
    try {
      // Kept by each thread: most pieces are about the same size.
      thread_local std::string plain, dictionary;
      plain.clear();
      dictionary.clear();
      pieces.text(i, plain);
      if (i > 0) pieces.before(i, size_t{1} << deflate.windowBits, dictionary);
      deflatePiece(plain, dictionary, deflate.windowBits, deflated[i]);
    } catch (const std::exception& e) {
      failures[i] = e.what();
    }
  });
  for (const auto& failure : failures) {
    if (failure) throw std::runtime_error("A websocket message could not be deflated: " + *failure);
  }
  if (count == 0) return WebSocket::deflated("", deflate);
  size_t bytes = 0;
  for (const auto& piece : deflated) bytes += piece.size();
  std::string out;
  out.reserve(bytes);
  for (auto& piece : deflated) {
    out += piece;
    piece = {};
  }
  // The last sync flush's 00 00 ff ff, which the client puts back.
  out.resize(out.size() - 4);
  return out;
}

}  // namespace kalvex::server

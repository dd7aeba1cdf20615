#include "facades/content/content_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "facades/content/content_errors.h"

namespace kalvex::storage {
namespace {

constexpr int kLevel = 6;
constexpr int kMemLevel = 8;
constexpr int kGzipWindowBits = 15 + 16;  // +16: gzip header and trailer instead of zlib's

bool isSegmentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

bool isSafeFileSegment(std::string_view segment) {
  if (segment.empty() || segment.size() > 255 || segment == "." || segment == "..") return false;
  for (char c : segment) {
    if (!isSegmentChar(c)) return false;
  }
  return true;
}

std::string contentFilePath(std::string_view dataDirectory, std::string_view id) {
  if (!isSafeFileSegment(id)) {
    throw ContentPathError("A format identifier must be a plain file name to name its content file.");
  }
  std::string path(dataDirectory);
  path += "/Kalvex/Formats/";
  path += id;
  path += ".trovel";
  return path;
}

Bytes gzipCompress(std::span<const uint8_t> raw) {
  z_stream zs{};
  if (deflateInit2(&zs, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw ContentFileError("Could not start the gzip encoder.");
  }
  Bytes out(deflateBound(&zs, static_cast<uLong>(raw.size())));
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ContentFileError("The gzip encoder failed.");
  out.resize(zs.total_out);
  return out;
}

Bytes gzipCompress(std::string_view text) {
  return gzipCompress(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes DecompressFile::decompressFile(std::span<const uint8_t> compressed) {
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) throw ContentDecodeError("Could not start the gzip decoder.");
  zs.next_in = const_cast<Bytef*>(compressed.data());
  zs.avail_in = static_cast<uInt>(compressed.size());
  Bytes out;
  uint8_t chunk[64 * 1024];
  int rc = Z_OK;
  do {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
  } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  std::string reason = zs.msg ? zs.msg : "truncated stream";
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ContentDecodeError("Content is not a valid gzip stream: " + reason);
  return out;
}

Bytes readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentFileError("Cannot open content file " + path + ": " + std::strerror(errno));
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ContentFileError("Cannot read content file " + path);
  return data;
}

void writeContentFile(const std::string& path, std::span<const uint8_t> raw) {
  const Bytes compressed = gzipCompress(raw);
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw ContentFileError("Cannot write content file " + path);
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw ContentFileError("Cannot write content file " + path);
  }
}

bool deleteContentFile(const std::string& path) {
  std::error_code ec;
  const bool removed = std::filesystem::remove(path, ec);
  if (ec) throw ContentFileError("Cannot delete content file " + path + ": " + ec.message());
  return removed;
}

}  // namespace kalvex::storage

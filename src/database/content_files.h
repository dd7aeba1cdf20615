// The files that sit beside the store: gzip content files of formats and identity files,
// written whole, under names that must be one safe file-name segment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex::database {

using Bytes = std::vector<uint8_t>;

class FileNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A non-empty segment of letters, digits, '-', '_', '+', '.' and blanks, not "." or "..", at
// most 255 characters: nothing that climbs out of or reaches below its folder.
bool isSafeFileSegment(std::string_view segment);
// The segment itself; anything else raises FileNameError naming what it was for.
std::string_view safeFileSegment(std::string_view segment, std::string_view what);

// A text's bytes, as the byte functions below take them; no copy.
inline std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// gzip (RFC 1952) at level 6, memory level 8, window bits 15, default strategy.
Bytes gzipCompress(std::span<const uint8_t> raw);
// Decodes one gzip stream; anything else raises std::runtime_error.
Bytes gzipDecompress(std::span<const uint8_t> compressed);

Bytes readWholeFile(const std::filesystem::path& path);
// Writes through a temporary file beside the target and a rename: never half a file, also
// when the process is killed. `synced`: the data is on disk before the rename, so a power cut
// leaves the old file or the whole new one; unsynced, a power cut may leave the new name
// empty, as it may take back the store's last commits (the content of new formats is written
// so, at the store's pace).
void writeWholeFile(const std::filesystem::path& path, std::span<const uint8_t> content, bool synced = true);
// Creates a file that must not exist yet and writes it directly, unsynced: for the content of
// a format whose row is not committed yet. A process killed meanwhile may leave part of it, but
// no row names it, and the sweep when the store opens removes it (content_sweep.h).
void writeNewFile(const std::filesystem::path& path, std::span<const uint8_t> content);
inline void writeWholeFile(const std::filesystem::path& path, std::string_view content) {
  writeWholeFile(path, bytesOf(content));
}

}  // namespace kalvex::database

// Format content files: one gzip stream per format at <data>/Kalvex/Formats/<id>.trovel.
//
// The name of a content file comes from a format identifier, which arrives from outside, so
// every path is made by contentFilePath, which accepts only one plain file-name segment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex::storage {

using Bytes = std::vector<uint8_t>;

// True for a non-empty segment of letters, digits, '-', '_' and '.', not "." or "..",
// at most 255 characters: nothing that can climb out of or reach below a folder.
bool isSafeFileSegment(std::string_view segment);

// "<dataDirectory>/Kalvex/Formats/<id>.trovel"; an unsafe id raises ContentPathError.
std::string contentFilePath(std::string_view dataDirectory, std::string_view id);

// gzip (RFC 1952) at level 6, memory level 8, window bits 15, default strategy.
Bytes gzipCompress(std::span<const uint8_t> raw);
Bytes gzipCompress(std::string_view text);

struct DecompressFile {
  // Decodes one gzip stream; anything else raises ContentDecodeError.
  static Bytes decompressFile(std::span<const uint8_t> compressed);
};

// Whole-file read; a missing or unreadable file raises ContentFileError.
Bytes readWholeFile(const std::string& path);

// Writes the gzip of raw to path whole: a temporary file beside it, then a rename, so a
// reader never sees half a file. Raises ContentFileError.
void writeContentFile(const std::string& path, std::span<const uint8_t> raw);

// Deletes the file when it exists. False when there was nothing to delete; raises
// ContentFileError when the file exists but cannot be removed.
bool deleteContentFile(const std::string& path);

}  // namespace kalvex::storage

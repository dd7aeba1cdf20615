// Format content files: one gzip stream per format at <data>/Kalvex/Formats/<id>.trovel.
//
// The name of a content file comes from a format identifier, which arrives from outside, so
// every path is made by contentFilePath, which accepts only one plain file-name segment. The
// gzip coding and whole-file writes are the store's (database/content_files.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/content_files.h"

namespace kalvex::storage {

using Bytes = std::vector<uint8_t>;

// "<dataDirectory>/Kalvex/Formats/<id>.trovel"; an unsafe id raises ContentPathError.
std::string contentFilePath(std::string_view dataDirectory, std::string_view id);

Bytes gzipCompress(std::string_view text);

struct DecompressFile {
  // Decodes one gzip stream; anything else raises ContentDecodeError.
  static Bytes decompressFile(std::span<const uint8_t> compressed);
};

// Whole-file read; a missing or unreadable file raises ContentFileError.
Bytes readWholeFile(const std::string& path);

// Writes the gzip of raw to path whole (never half a file). Raises ContentFileError.
void writeContentFile(const std::string& path, std::span<const uint8_t> raw);
void writeContentFile(const std::string& path, std::string_view text);

// Deletes the file when it exists. False when there was nothing to delete; raises
// ContentFileError when the file exists but cannot be removed.
bool deleteContentFile(const std::string& path);

}  // namespace kalvex::storage

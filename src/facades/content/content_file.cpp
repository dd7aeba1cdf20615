/*
 * Wraps the store's gzip and whole-file helpers for format content files and turns their failures
 * into this layer's errors: a bad identifier raises ContentPathError before any path is built,
 * gzip decoding failures become ContentDecodeError, and read, write and delete failures become
 * ContentFileError.
 */
#include "facades/content/content_file.h"

#include <filesystem>

#include "facades/content/content_errors.h"

namespace kalvex::storage {

std::string contentFilePath(std::string_view dataDirectory, std::string_view id) {
  // Checked before any text is joined, so no path is ever built from an identifier that failed the
  // check.
  if (!database::isSafeFileSegment(id)) {
    throw ContentPathError("A format identifier must be a plain file name to name its content file.");
  }
  std::string path(dataDirectory);
  path += "/Kalvex/Formats/";
  path += id;
  path += ".trovel";
  return path;
}

Bytes gzipCompress(std::string_view text) {
  return database::gzipCompress(database::bytesOf(text));
}

Bytes DecompressFile::decompressFile(std::span<const uint8_t> compressed) {
  try {
    return database::gzipDecompress(compressed);
  } catch (const std::exception& e) {
    throw ContentDecodeError(e.what());
  }
}

Bytes readWholeFile(const std::string& path) {
  try {
    return database::readWholeFile(path);
  } catch (const std::exception& e) {
    throw ContentFileError(e.what());
  }
}

void writeContentFile(const std::string& path, std::span<const uint8_t> raw) {
  try {
    database::writeWholeFile(path, database::gzipCompress(raw));
  } catch (const std::exception& e) {
    throw ContentFileError(e.what());
  }
}

void writeContentFile(const std::string& path, std::string_view text) {
  writeContentFile(path, database::bytesOf(text));
}

bool deleteContentFile(const std::string& path) {
  std::error_code ec;
  const bool removed = std::filesystem::remove(path, ec);
  // Only an error code raises here; a file that was already absent makes remove return false
  // without an error, so it is answered false.
  if (ec) throw ContentFileError("Cannot delete content file " + path + ": " + ec.message());
  return removed;
}

}  // namespace kalvex::storage

/*
 * Tracks, by format id, the content files one creation writes; unless keep() was called first, the
 * destructor deletes each file and has Package forget its cached content.
 */
#include "server/assets/written_files.h"

#include <filesystem>
#include <system_error>

#include "database/content_files.h"
#include "facades/content/content_file.h"
#include "facades/package/package.h"

namespace kalvex::server {

WrittenFiles::~WrittenFiles() {
  if (kept_) return;
  for (const auto& id : ids_) {
    std::error_code ec;
    // The error_code overload does not throw, so a file that is already gone does not stop the
    // loop.
    std::filesystem::remove(storage::contentFilePath(dataDirectory_, id), ec);
    storage::Package::forgetContent(id);
  }
}

void WrittenFiles::write(const std::string& formatId, std::span<const uint8_t> compressed, bool synced) {
  // Named first, so that a file left half-written goes too.
  ids_.push_back(formatId);
  const std::string path = storage::contentFilePath(dataDirectory_, formatId);
  if (synced) {
    database::writeWholeFile(path, compressed);
  } else {
    database::writeNewFile(path, compressed);
  }
}

}  // namespace kalvex::server

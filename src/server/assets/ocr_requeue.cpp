// Images whose text recognition was still pending when the process stopped (a crash, kill -9, a
// power cut) would never be read again: the queue lives in memory. After a start they are found
// in the store (an image original without an OCR result) and queued once more.
//
// They are found by one query over the image formats alone (a partial index holds them) and the
// image analyses, so a start pays for the images, not for the whole store.
#include <spdlog/spdlog.h>

#include "database/lookup_indexes.h"
#include "facades/content/content_file.h"
#include "server/assets/assets_internal_server.h"

namespace kalvex::server {

size_t AssetsInternalServer::requeuePendingOcr() {
  struct Pending {
    std::string asset, format, ext;
  };
  std::vector<Pending> pending;
  {
    // The asset is the one whose original the format is; the join from the format (its own
    // asset, by identifier) keeps the read to the image formats.
    database::Statement query = database_.connection().prepare(
        "SELECT a.id, f.id, f.ext FROM moor_formats f CROSS JOIN moor_assets a "
        "ON a.id = f.asset AND a.original = f.id "
        "WHERE " + std::string(database::kImageFormats) + " AND f.analysis IS NOT NULL "
        "AND NOT EXISTS (SELECT 1 FROM moor_image_analyses i WHERE i.analysis = f.analysis AND i.ocr IS NOT NULL);");
    while (query.step()) {
      pending.push_back(Pending{database::sqlText(query.column(0)), database::sqlText(query.column(1)),
                                database::sqlText(query.column(2))});
    }
  }
  size_t queued = 0;
  for (const auto& image : pending) {
    if (pendingCreations_.contains(image.asset)) continue;
    const auto ext = record::fromWire<core::Ext>(image.ext);
    if (!ext) continue;
    try {
      auto bytes = storage::DecompressFile::decompressFile(storage::readWholeFile(contentPath(image.format)));
      pendingCreations_.emplace(image.asset, LoopFuture<core::Asset>::ready(assetFacade_.snapshot(image.asset)));
      processImage(image.asset, std::move(bytes), *ext);
      ++queued;
    } catch (const std::exception& e) {
      spdlog::warn("Could not queue the text recognition of asset {} again: {}", image.asset, e.what());
    }
  }
  if (queued > 0) spdlog::info("Queued the text recognition of {} images again", queued);
  return queued;
}

}  // namespace kalvex::server

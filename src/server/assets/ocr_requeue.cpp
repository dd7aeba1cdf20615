// Images whose text recognition was still pending when the process stopped (a crash, kill -9, a
// power cut) would never be read again: the queue lives in memory. After a start they are found
// in the store (an image original without an OCR result) and queued once more.
#include <unordered_map>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include "facades/content/content_file.h"
#include "server/assets/assets_internal_server.h"

namespace kalvex::server {

size_t AssetsInternalServer::requeuePendingOcr() {
  std::unordered_set<std::string> recognised;
  for (const auto& image : database_.all<database::MoorImageAnalysis>()) {
    if (image.ocr) recognised.insert(image.analysis);
  }
  const auto formatRows = database_.all<database::MoorFormat>();
  std::unordered_map<std::string_view, const database::MoorFormat*> formats;
  for (const auto& f : formatRows) formats.emplace(f.id, &f);

  size_t queued = 0;
  for (const auto& asset : database_.allAssets()) {
    const auto found = formats.find(asset.original);
    if (found == formats.end()) continue;
    const database::MoorFormat& original = *found->second;
    if (original.classification.generic.get() != core::ClassificationGenericEnum::IMAGE) continue;
    if (!original.analysis || recognised.contains(*original.analysis)) continue;
    if (pendingCreations_.contains(asset.id)) continue;
    const auto ext = record::fromWire<core::Ext>(original.ext);
    if (!ext) continue;
    try {
      auto bytes = storage::DecompressFile::decompressFile(storage::readWholeFile(contentPath(original.id)));
      pendingCreations_.emplace(asset.id, LoopFuture<core::Asset>::ready(assetFacade_.snapshot(asset.id)));
      processImage(asset.id, std::move(bytes), *ext);
      ++queued;
    } catch (const std::exception& e) {
      spdlog::warn("Could not queue the text recognition of asset {} again: {}", asset.id, e.what());
    }
  }
  if (queued > 0) spdlog::info("Queued the text recognition of {} images again", queued);
  return queued;
}

}  // namespace kalvex::server

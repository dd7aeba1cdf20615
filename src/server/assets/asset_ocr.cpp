// What the assets server stores from an OCR result: two text formats (the text and its hOCR
// form), an image analysis linking them, and the text format as the preview's overlay.
#include <spdlog/spdlog.h>

#include "core/model/flattening.h"
#include "database/content_files.h"
#include "database/uuid.h"
#include "facades/package/package.h"
#include "server/assets/assets_internal_server.h"
#include "server/assets/written_files.h"
#include "server/runtime/state.h"

namespace kalvex::server {

// Builds one ADDITIONAL text format whose file carries the OCR text inline as a raw string, and
// returns what the formats facade's create gives back. The created, updated, deleted and synced
// fields all take the one timestamp passed in.
core::Format AssetsInternalServer::createFormat(const core::Application& application, const core::ByteDescriptor& size,
                                                const core::Classification& classification, const std::string& creator,
                                                const core::FlattenedAsset& asset, const std::string& id,
                                                const std::string& text, const core::GroupedTimestamp& timestamp) {
  core::Format format{.id = id,
                      .creator = creator,
                      .classification = classification,
                      .role = core::Role::ADDITIONAL,
                      .ext = core::Ext::text,
                      .application = application,
                      .asset = asset,
                      .bytes = size,
                      .created = timestamp,
                      .updated = timestamp,
                      .deleted = timestamp,
                      .synced = timestamp,
                      .file = core::FileFormat{.string = core::TransferableString{.raw = text}}};
  return formatsFacade_.create(format);
}

// Completes the OCR of one asset. It waits for that asset's pending creation, picks the creator,
// and gathers from the asset as it is now the ids, texts and analysis id that storeOcrRows writes.
// The pending entry must still be in the map when this runs, or it throws before anything is
// stored.
Task<void> AssetsInternalServer::storeOcrResults(const OCRIsolateResponse& response) {
  // Keyed by the asset id that the OCR response carries.
  const auto pending = pendingCreations_.find(response.asset);
  if (pending == pendingCreations_.end()) {
    throw std::runtime_error("Cannot Complete Ocr, because our Asset creation Completer is not present.");
  }
  // Copied out of the map so nothing is read through the iterator after the suspension; the erase
  // callback handed to the OCR processor may remove the entry meanwhile.
  const LoopFuture<core::Asset> creation = pending->second;
  // Fails when the asset was never stored; the processor logs that and moves on.
  const core::Asset created = co_await creation.get();
  std::string creator;
  const auto& user = State::instance().user.last();
  // Both the optional and the value it holds must be set. Otherwise the service's own id, awaited,
  // names the creator.
  if (user && *user) {
    creator = *(*user)->id;
  } else {
    creator = co_await serviceId_.get();
  }

  // The asset as it is now: a rename or share made since its creation is kept.
  const core::Asset current = assetFacade_.snapshot(*created.id);
  const core::GroupedTimestamp now{.value = DateTime::now(), .readable = "just now..."};
  const auto& original = current.original->reference;
  // The original format's reference must be resolved, because both the application and the
  // analysis id are read from it below.
  if (!original) throw std::runtime_error("Error Occurred when trying to upload the ocr Processing data.");
  const core::Application application = *(*original)->application;
  // Two fresh ids, each used as a format id and as the name of its content file.
  const std::string rawId = database::randomUuidV4();
  const std::string hocrId = database::randomUuidV4();
  core::FlattenedFormats formats;
  // The owner lists both new ids as its formats, so each new format's embedded asset refers to
  // both texts.
  formats.iterable->push_back(core::ReferencedFormat{.id = rawId});
  formats.iterable->push_back(core::ReferencedFormat{.id = hocrId});
  const core::FlattenedAsset owner{.id = *current.id,
                                   .creator = creator,
                                   .created = current.created,
                                   .updated = current.created,
                                   .formats = formats,
                                   .preview = core::flattened(*current.preview),
                                   .original = *current.original->id,
                                   .mechanism = current.mechanism};
  const std::string& rawText = *response.ocr->text;
  const std::string& hocrText = *response.ocr->hocrText;
  // The new image analysis hangs off the original format's existing analysis; without one, nothing
  // is written.
  if (!(*original)->analysis) throw std::runtime_error("Error Creating an ImageAnalysis.");
  const std::string analysisId = *(*original)->analysis->id;

  const OcrRows rows{.application = application, .creator = creator, .owner = owner, .analysisId = analysisId,
                     .rawId = rawId, .hocrId = hocrId, .rawText = rawText, .hocrText = hocrText, .timestamp = now};
  co_await storeOcrRows(rows);
}

// Writes both content files, then within one database write creates the two formats and an image
// analysis whose OCR part boxes them. It then points the asset's preview overlay at the raw text
// format.
Task<void> AssetsInternalServer::storeOcrRows(const OcrRows& rows) {
  const core::Classification text{.generic = core::ClassificationGenericEnum::TEXT,
                                  .specific = core::ClassificationSpecificEnum::text};
  // Files first, then every row in one transaction; a failure removes the two files again.
  WrittenFiles written(database_.dataDirectory().string());
  // Each file is named by its format id and holds compressSnippet's output, while the byte size
  // recorded below counts the uncompressed text.
  written.write(rows.rawId, compressSnippet(rows.rawText), true);
  written.write(rows.hocrId, compressSnippet(rows.hocrText), true);
  // An exception from the lambda propagates out of this co_await, so written.keep() below is
  // skipped.
  co_await database_.write([&] {
    const core::Format raw =
        createFormat(rows.application, storage::byteDescriptor(static_cast<int64_t>(rows.rawText.size())), text,
                     rows.creator, rows.owner, rows.rawId, rows.rawText, rows.timestamp);
    const core::Format hocr =
        createFormat(rows.application, storage::byteDescriptor(static_cast<int64_t>(rows.hocrText.size())), text,
                     rows.creator, rows.owner, rows.hocrId, rows.hocrText, rows.timestamp);
    // The same id is the analysis's id and the OCR part's image back-reference, which links the
    // two records.
    const std::string imageId = database::randomUuidV4();
    imageAnalyses_.create(core::ImageAnalysis{.id = imageId,
                                              .analysis = rows.analysisId,
                                              .ocr = core::OCRAnalysis{.id = database::randomUuidV4(),
                                                                       .raw = record::Box<core::Format>(raw),
                                                                       .hocr = record::Box<core::Format>(hocr),
                                                                       .version = "1.0.0",
                                                                       .image = imageId}});
    // Re-read inside the write, so the overlay is set on the asset as stored at this moment rather
    // than on an earlier copy.
    core::Asset updated = assetFacade_.snapshot(*rows.owner.id);
    updated.preview->overlay = core::ReferencedFormat{.id = rows.rawId};
    assetFacade_.update(updated);
  });
  // Reached only after the whole database write succeeded.
  written.keep();
}

}  // namespace kalvex::server

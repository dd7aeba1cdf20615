#include "server/format/format_internal_server.h"

#include "core/model/format_reclassification.h"
#include "database/uuid.h"
#include "facades/analysis_facades.h"
#include "facades/content/content_file.h"
#include "facades/facade_error.h"
#include "facades/package/package.h"
#include "server/assets/off_loop_wait.h"
#include "server/runtime/text_bounds.h"

namespace kalvex::server {

namespace {

using core::Ext;
using Generic = core::ClassificationGenericEnum;

bool isText(Ext ext) { return ext == Ext::text || ext == Ext::txt; }

// The format update only relinks the analysis row to its code analysis by id; it writes no
// analysis rows. A text format already has a code analysis (of type TEXT) under the id the new
// one keeps, and a format without an analysis has none at all: so the new code analysis is
// stored here, replacing the old row, and a missing analysis row is created, before the update.
void storeCodeAnalysis(database::Database& db, const core::Analysis& analysis) {
  const std::string_view mode = storage::kLocalMode;
  try {
    db.getAnalysis(*analysis.id);
  } catch (const database::BadStateError&) {
    storage::AnalysesDatabaseFacade::staticCreate(analysis, db, mode);
    return;
  }
  try {
    db.deleteCodeAnalysis(db.getCodeAnalysis(*analysis.code->id));
  } catch (const database::BadStateError&) {
  }
  storage::CodeAnalysesDatabaseFacade::staticCreate(*analysis.code, db, mode);
}

}  // namespace

FormatInternalServer::FormatInternalServer(asio::any_io_executor executor, database::Database& database,
                                           storage::FormatDatabaseFacade& formatFacade,
                                           LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                                           LoopFuture<std::shared_ptr<core::AssetApi>> assetApi,
                                           ml::AssetClassifyFacade& classification)
    : executor_(executor),
      database_(database),
      formatFacade_(formatFacade),
      formatApi_(std::move(formatApi)),
      assetApi_(std::move(assetApi)),
      classification_(classification),
      monitoring_(std::make_unique<::ml::BigQueryMLMonitoringFacade>(executor)) {}

const std::vector<Endpoint>& FormatInternalServer::endpoints() {
  if (!endpoints_) {
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "reclassify"), bindHandler(this, &FormatInternalServer::reclassify)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &FormatInternalServer::snapshot)),
    };
  }
  return *endpoints_;
}

Task<Result> FormatInternalServer::snapshot(Request& request) {
  co_await database_.waitForOpen();
  const core::Format format = formatFacade_.snapshot(request.param("format"));
  co_return Result(format);
}

Task<Result> FormatInternalServer::reclassify(Request& request) {
  const core::FormatReclassification body = record::fromJson<core::FormatReclassification>(request.json());
  const Ext newExt = *body.ext;
  core::Format format = *body.format;
  co_await database_.waitForOpen();
  requireWithinBounds(format, keptRow<database::MoorFormat>(database_, *format.id));
  const auto specific = record::convertByWire<core::ClassificationSpecificEnum>(newExt);
  if (!specific) {
    throw std::invalid_argument(
        "Attempted to reclassify an asset but could not map the reclassification ext to the specific classification.");
  }
  format.classification->specific = *specific;
  format.ext = newExt;
  const std::string assetId = *format.asset->id;

  std::shared_ptr<core::AssetApi> assets = co_await assetApi_.get();
  const core::Asset asset = co_await assets->assetSnapshot(assetId);
  const auto& base = asset.preview->base->reference;
  if (!base) throw std::runtime_error("The asset's preview names no format to compare with.");
  const Ext previousExt = *(*base)->ext;

  const bool textToCode = isText(previousExt) && !isText(newExt);
  if (textToCode) {
    if (!booted_ || booted_->failed()) booted_ = waitOffLoop(executor_, classification_.booted());
    co_await booted_->get();
    format.classification->generic = Generic::CODE;
    co_await database_.waitForOpen();
    // The id enters the path as one safe file-name segment only.
    const std::string path = storage::contentFilePath(database_.dataDirectory().string(), *format.id);
    const auto raw = storage::Package::content(*format.id, path);
    const std::string text(raw.begin(), raw.end());
    const core::LanguageClassifierReturnable language = classification_.classifyLanguage(text);
    const std::string analysisId = format.analysis ? *format.analysis->id : database::randomUuidV4();
    const std::string codeId =
        format.analysis && format.analysis->code ? *format.analysis->code->id : database::randomUuidV4();
    record::OrderedMap<record::Number> prediction;
    const Json distribution = record::toJson(*language.distribution);
    for (auto it = distribution.begin(); it != distribution.end(); ++it) {
      if (it->is_number()) prediction.set(it.key(), record::Number(it->get<double>()));
    }
    format.analysis = core::Analysis{.code = core::CodeAnalysis{.language = *language.language,
                                                                .type = Generic::CODE,
                                                                .prediction = prediction,
                                                                .id = codeId,
                                                                .analysis = analysisId},
                                     .id = analysisId,
                                     .format = *format.id};
  } else if (isText(newExt)) {
    format.classification->generic = Generic::TEXT;
  }
  co_await database_.waitForOpen();
  const core::Format stored = co_await database_.write([&] {
    if (textToCode) storeCodeAnalysis(database_, *format.analysis);
    return formatFacade_.update(format);
  });
  // The correction is reported once it is stored: a reclassification that failed (a damaged
  // content file, a busy store, a full disk) was not made, and is not counted.
  const bool codeOrText = isText(previousExt) || isText(newExt);
  // Arguments are built before the co_await: GCC 12 mishandles class temporaries inside it.
  std::string modelId = codeOrText ? "t02-v01-i01" : "t01-v02-i01";
  std::string newWire(record::wireOf(newExt));
  std::string previousWire(record::wireOf(previousExt));
  std::string rowAsset = assetId;
  co_await monitoring_->writeReclassification(std::move(rowAsset), std::move(modelId), std::move(newWire),
                                              std::move(previousWire));
  co_return Result(stored);
}

}  // namespace kalvex::server

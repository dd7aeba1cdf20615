// The member definitions of LabelsInternalServer and LabelInternalServer. Included only where
// a kind of label instantiates them (server/tags, server/websites).
#pragma once

#include <exception>
#include <string>

#include "common/answered_failure.h"
#include "common/record/json_text.h"
#include "core/model/flattening.h"
#include "database/uuid.h"
#include "server/assets/off_loop_list.h"
#include "server/labels/label_internal_server.h"
#include "server/labels/label_steps.h"
#include "server/labels/labels_internal_server.h"

namespace kalvex::server {

namespace label_answers {

// Written straight into text, as Result writes records: the same text as the record's JSON tree,
// without building the tree (whose writer also escapes each control character by a formatted
// print, where the text writer looks it up).
template <record::RecordType R>
Response ok(const R& answer) {
  // appendJson writes the record straight into one string, which is then moved into a 200 answer
  // marked application/json.
  std::string text;
  record::appendJson(answer, text);
  return Response::text(200, std::move(text), "application/json");
}
// The body is only the fixed message as a JSON string value. For example, a failed delete answers
// 500 with the quoted kDeleteFailed text, never the exception's own text.
inline Response failed(int status, std::string_view message) { return Response::json(status, Json(std::string(message))); }

}  // namespace label_answers

// ---- the collection ---------------------------------------------------------------------------

template <class Label>
LabelsInternalServer<Label>::LabelsInternalServer(database::Database& database,
                                                  typename Label::CollectionFacade& labels,
                                                  LoopFuture<std::shared_ptr<core::AssetApi>> assetApi,
                                                  LoopFuture<std::shared_ptr<typename Label::Api>> labelApi,
                                                  LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                                                  storage::FormatDatabaseFacade& formatFacade,
                                                  storage::AssetDatabaseFacade& assetFacade,
                                                  storage::AssetsDatabaseFacade& collection)
    : database_(database),
      labels_(labels),
      assetApi_(std::move(assetApi)),
      labelApi_(std::move(labelApi)),
      formatApi_(std::move(formatApi)),
      formatFacade_(formatFacade),
      assetFacade_(assetFacade),
      collection_(collection),
      listings_(database.loop().get_executor()) {}

// The endpoints are built on the first call and kept in endpoints_. Later calls return the same
// vector without making the Endpoint objects with router again.
template <class Label>
const std::vector<Endpoint>& LabelsInternalServer<Label>::endpoints() {
  if (!endpoints_) {
    using S = LabelsInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "create"), bindHandler(this, &S::create)),
        Endpoint::post(router, routeOf(routes, "delete"), bindHandler(this, &S::remove)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &S::snapshot)),
    };
  }
  return *endpoints_;
}

// createSteps does the work. answerOr turns any failure that has no answer of its own into a 500
// with Label::kCreateFailed.
template <class Label>
Task<Response> LabelsInternalServer<Label>::create(Request& request) {
  Task<Response> steps = createSteps(request);
  Response answer = co_await labels::answerOr(std::move(steps), 500, Label::kCreateFailed);
  co_return answer;
}

template <class Label>
Task<Response> LabelsInternalServer<Label>::createSteps(Request& request) {
  // The seed is parsed and bounds-checked before the first await, so malformed or out-of-range
  // input fails before any asset is read.
  const typename Label::Seed seed = record::fromJson<typename Label::Seed>(request.json());
  Label::requireWithinBounds(seed);
  std::shared_ptr<core::AssetApi> assets = co_await assetApi_.get();
  std::string assetId = *seed.asset;
  core::Asset asset = co_await assets->assetSnapshot(std::move(assetId));
  // The count passed is the asset's current labels plus the one being made, so the limit applies
  // to the total after creation.
  requireCountAtMost(Label::kPlural, Label::heldBy(asset) + 1, Label::maxPerAsset());
  std::optional<core::Format> format;
  // A format is read only when the seed names one. Without it the label is stored with no format,
  // and touch marks only the asset.
  if (seed.format) {
    std::shared_ptr<core::FormatApi> formats = co_await formatApi_.get();
    std::string formatId = *seed.format;
    core::Format read = co_await formats->formatSnapshot(std::move(formatId));
    format = std::move(read);
  }
  // This one timestamp goes into the new record. touch makes its own timestamps for the asset and
  // the format.
  const core::GroupedTimestamp now = labels::touchTimestamp();
  const typename Label::Record fresh =
      Label::fromSeed(seed, database::randomUuidV4(), labels::flattenedAsset(asset),
                      format ? std::optional(core::flattened(*format)) : std::nullopt, now);
  // The write waits until the database is open, after all the awaited reads are done.
  co_await database_.waitForOpen();
  // The lambda captures by reference, and the answer carries the record that labels_.create
  // returns rather than fresh.
  const typename Label::Record stored = co_await database_.write([&] {
    typename Label::Record made = labels_.create(fresh);
    labels::touch(assetFacade_, formatFacade_, asset, format);
    return made;
  });
  co_return label_answers::ok(stored);
}

template <class Label>
Task<Response> LabelsInternalServer<Label>::remove(Request& request) {
  // This is the same wrapping as create, with Label::kDeleteFailed as the fixed failure message.
  Task<Response> steps = removeSteps(request);
  Response answer = co_await labels::answerOr(std::move(steps), 500, Label::kDeleteFailed);
  co_return answer;
}

template <class Label>
Task<Response> LabelsInternalServer<Label>::removeSteps(Request& request) {
  // id is kept for the removal inside the write, so a copy of it is moved into the read.
  const std::string id = request.param(Label::kParam);
  std::shared_ptr<typename Label::Api> labelApi = co_await labelApi_.get();
  std::string readId = id;
  // The label is read through the label Api's member function Label::kRead. The asset and format
  // it links to are then read before anything is removed.
  const typename Label::Record label = co_await (labelApi.get()->*Label::kRead)(std::move(readId));
  std::shared_ptr<core::AssetApi> assets = co_await assetApi_.get();
  // The asset and format come from the stored label's own links, not from the request.
  std::string assetId = *label.asset->id;
  core::Asset asset = co_await assets->assetSnapshot(std::move(assetId));
  std::optional<core::Format> format;
  if (label.format) {
    std::shared_ptr<core::FormatApi> formats = co_await formatApi_.get();
    std::string formatId = *label.format->id;
    core::Format read = co_await formats->formatSnapshot(std::move(formatId));
    format = std::move(read);
  }
  co_await database_.waitForOpen();
  // The removal and the touch run in one write call. The lambda returns nothing, so the answer is
  // a bare 204.
  co_await database_.write([&] {
    labels_.remove(id);
    labels::touch(assetFacade_, formatFacade_, asset, format);
  });
  co_return Response(204);
}

template <class Label>
Task<Response> LabelsInternalServer<Label>::snapshot(Request&) {
  // The answer is held in an optional because it is set in either the try branch or the catch
  // branch and returned after both.
  std::optional<Response> answer;
  try {
    co_await database_.waitForOpen();
    Response made = co_await listing();
    answer = std::move(made);
  } catch (const std::exception&) {
    // A failure with an answer of its own keeps it (a damaged content file leaves its asset out,
    // it fails nothing; a damaged store is named).
    rethrowIfAnswered();
    // This line is reached only when rethrowIfAnswered did not rethrow, so the failure gets the
    // fixed snapshot message.
    answer = label_answers::failed(500, Label::kSnapshotFailed);
  }
  co_return std::move(*answer);
}

template <class Label>
Task<Response> LabelsInternalServer<Label>::listing() {
  // An answer from listedFromAssets means the list was made off the loop and is returned as is.
  // When it gives nothing, the list comes from labels_.snapshot() on the loop.
  std::optional<Response> offLoop = co_await listedFromAssets(listings_, listingViews_, labels_, collection_);
  if (offLoop) co_return std::move(*offLoop);
  co_return label_answers::ok(labels_.snapshot());
}

// ---- one label --------------------------------------------------------------------------------

template <class Label>
LabelInternalServer<Label>::LabelInternalServer(database::Database& database, typename Label::RecordFacade& label,
                                                LoopFuture<std::shared_ptr<typename Label::Api>> labelApi,
                                                LoopFuture<std::shared_ptr<core::AssetApi>> assetApi,
                                                LoopFuture<std::shared_ptr<core::FormatApi>> formatApi,
                                                storage::FormatDatabaseFacade& formatFacade,
                                                storage::AssetDatabaseFacade& assetFacade)
    : database_(database),
      label_(label),
      labelApi_(std::move(labelApi)),
      assetApi_(std::move(assetApi)),
      formatApi_(std::move(formatApi)),
      formatFacade_(formatFacade),
      assetFacade_(assetFacade) {}

// The endpoints are built once and cached, as in the collection server.
template <class Label>
const std::vector<Endpoint>& LabelInternalServer<Label>::endpoints() {
  if (!endpoints_) {
    using S = LabelInternalServer;
    endpoints_ = std::vector<Endpoint>{
        Endpoint::post(router, routeOf(routes, "update"), bindHandler(this, &S::update)),
        Endpoint::get(router, routeOf(routes, "snapshot"), bindHandler(this, &S::snapshot)),
    };
  }
  return *endpoints_;
}

template <class Label>
Task<Response> LabelInternalServer<Label>::update(Request& request) {
  // The steps run under answerOr, so a failure without an answer of its own becomes a 500 with
  // Label::kUpdateFailed.
  Task<Response> steps = updateSteps(request);
  Response answer = co_await labels::answerOr(std::move(steps), 500, Label::kUpdateFailed);
  co_return answer;
}

template <class Label>
Task<Response> LabelInternalServer<Label>::updateSteps(Request& request) {
  // waitForOpen comes before the bounds check because keptRow reads the stored row for posted.id
  // from the database. requireWithinBounds receives both the posted record and that row.
  const typename Label::Record posted = record::fromJson<typename Label::Record>(request.json());
  co_await database_.waitForOpen();
  Label::requireWithinBounds(posted, keptRow<typename Label::Row>(database_, *posted.id));
  // The posted asset and format are read before the label is written: a link to a missing one
  // fails the update without changing anything.
  std::shared_ptr<core::AssetApi> assets = co_await assetApi_.get();
  // The asset read is the one the posted record links to. posted.asset and its id are
  // dereferenced, so the posted record must carry them.
  std::string assetId = *posted.asset->id;
  core::Asset asset = co_await assets->assetSnapshot(std::move(assetId));
  std::optional<core::Format> format;
  if (posted.format) {
    std::shared_ptr<core::FormatApi> formats = co_await formatApi_.get();
    std::string formatId = *posted.format->id;
    core::Format read = co_await formats->formatSnapshot(std::move(formatId));
    format = std::move(read);
  }
  // The write waits until the database is open, after the awaited asset and format reads.
  co_await database_.waitForOpen();
  const typename Label::Record stored = co_await database_.write([&] {
    // The answer carries the record that label_.update returns, not the posted one.
    typename Label::Record made = label_.update(posted);
    labels::touch(assetFacade_, formatFacade_, asset, format);
    return made;
  });
  co_return label_answers::ok(stored);
}

template <class Label>
Task<Response> LabelInternalServer<Label>::snapshot(Request& request) {
  // The label id comes from the route parameter named by Label::kParam.
  const std::string id = request.param(Label::kParam);
  std::optional<Response> answer;
  try {
    co_await database_.waitForOpen();
    answer = label_answers::ok(label_.snapshot(id));
  } catch (const std::exception&) {
    rethrowIfAnswered();  // its format's content file or the store is damaged: that, not "not found"
    // Any other failure to read the label answers 410 with the kind's fixed not-found message.
    answer = label_answers::failed(410, Label::kNotFound);
  }
  co_return std::move(*answer);
}

}  // namespace kalvex::server

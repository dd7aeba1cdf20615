/*
 * Holds the steps the label servers share. touchTimestamp makes a fresh local time, and
 * flattenedAsset turns an asset into the reduced form a label carries. touch rewrites an asset,
 * and a format when there is one, with a new updated time. answerOr awaits a handler's steps and
 * turns any failure that has no answer of its own into a fixed JSON message.
 */
#include "server/labels/label_steps.h"

#include <exception>
#include <string>

#include "common/answered_failure.h"
#include "core/model/flattening.h"

namespace kalvex::server::labels {

core::GroupedTimestamp touchTimestamp() {
  return core::GroupedTimestamp{.value = DateTime::now().toLocal(), .readable = "just now..."};
}

core::FlattenedAsset flattenedAsset(const core::Asset& asset) {
  core::FlattenedAsset out;
  out.id = *asset.id;
  out.creator = *asset.creator;
  out.created = *asset.created;
  out.updated = *asset.updated;
  out.formats = core::FlattenedFormats{};
  out.preview = core::flattened(*asset.preview);
  out.original = *asset.original->id;
  out.mechanism = *asset.mechanism;
  return out;
}

void touch(storage::AssetDatabaseFacade& assets, storage::FormatDatabaseFacade& formats, core::Asset asset,
           std::optional<core::Format> format) {
  // asset is a by-value parameter, so setting updated changes only the copy passed to
  // assets.update, not the caller's asset.
  asset.updated = touchTimestamp();
  assets.update(asset);
  if (!format) return;
  format->updated = touchTimestamp();
  formats.update(*format);
}

Task<Response> answerOr(Task<Response> steps, int status, std::string_view message) {
  // The answer is set in either branch and returned once after the try block.
  std::optional<Response> answer;
  try {
    Response done = co_await std::move(steps);
    answer = std::move(done);
  } catch (const std::exception&) {
    rethrowIfAnswered();
    answer = Response::json(status, Json(std::string(message)));
  }
  co_return std::move(*answer);
}

}  // namespace kalvex::server::labels

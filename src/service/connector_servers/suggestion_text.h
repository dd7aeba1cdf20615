// The text of an advised save suggestion, which lists every stored asset compared: at ten
// thousand assets over a hundred megabytes. The stored records are read (from the listing's text
// when there are many), picked, turned into connector records and written on a worker, each
// asset's text apart, and the body joins them a few at a time (joined_texts.h): the same text as
// the suggestion written whole.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/loop/serial_worker.h"
#include "connector/model/suggestion_records.h"
#include "core/api/assets_api.h"
#include "core/model/asset.h"
#include "server/assets/collection_body.h"

namespace kalvex::service {

// The stored assets the answer picks from: the listing's text, or the records read one by one.
using StoredRecords = std::variant<std::string, std::vector<core::Asset>>;

struct SuggestionText {
  std::shared_ptr<const server::BodyPieces> pieces;
  bool ascii = true;  // all of it is plain ASCII
};

// `answer` with its assets and distribution made of the `similarities` (asset identifier and
// score, in the order compared) whose asset is among `stored`; `api` reads the listing's text as
// its snapshot call does.
SuggestionText suggestionText(core::AssetsApi& api, connector::Suggestion answer,
                              const std::vector<std::pair<std::string, double>>& similarities,
                              StoredRecords stored);

// The same on `worker`; `api` is held until it is done.
server::LoopFuture<SuggestionText> suggestionTextOnWorker(server::SerialWorker& worker,
                                                         std::shared_ptr<core::AssetsApi> api,
                                                         connector::Suggestion answer,
                                                         std::vector<std::pair<std::string, double>> similarities,
                                                         StoredRecords stored);

}  // namespace kalvex::service

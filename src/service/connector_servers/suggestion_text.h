// The text of an advised save suggestion, which lists every stored asset compared: at ten
// thousand assets tens of megabytes. It is made of the compared assets' texts alone, as the
// listing keeps them (collection_parts.h), each turned into its connector record and written as
// the body asks for it (connector_pieces.h): the same text as the suggestion written whole.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/loop/serial_worker.h"
#include "connector/model/suggestion_records.h"
#include "facades/assets_database_facade.h"
#include "server/assets/collection_body.h"

namespace kalvex::service {

struct SuggestionText {
  std::shared_ptr<const server::BodyPieces> pieces;
  bool ascii = true;  // all of it is plain ASCII
};

// `answer` with its assets and distribution made of the `similarities` (asset identifier and
// score, in the order compared) whose asset is among `compared`: the texts of those assets, in
// that order, those deleted meanwhile left out.
SuggestionText suggestionText(connector::Suggestion answer,
                              const std::vector<std::pair<std::string, double>>& similarities,
                              storage::AssetsDatabaseFacade::SnapshotParts compared);

// The same on `worker` (its frame names every compared asset: not made on the loop).
server::LoopFuture<SuggestionText> suggestionTextOnWorker(server::SerialWorker& worker, connector::Suggestion answer,
                                                         std::vector<std::pair<std::string, double>> similarities,
                                                         storage::AssetsDatabaseFacade::SnapshotParts compared);

}  // namespace kalvex::service

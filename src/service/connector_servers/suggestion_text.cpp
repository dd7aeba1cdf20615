#include "service/connector_servers/suggestion_text.h"

#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "common/record/record.h"
#include "service/connector_servers/connector_pieces.h"

namespace kalvex::service {

namespace {

// What the answer's text puts around its assets: the suggestion written with an empty list, cut
// inside that list. Only the distribution follows the assets, and its values are numbers, so
// the last such list is the answer's own.
server::CollectionFrame frameOf(const connector::Suggestion& answer) {
  static constexpr std::string_view kEmpty = "\"assets\":{\"iterable\":[]}";
  const std::string whole = dumpJson(record::toJson(answer));
  const size_t at = whole.rfind(kEmpty);
  if (at == std::string::npos) throw std::logic_error("A suggestion's text has no list of assets");
  const size_t cut = at + kEmpty.size() - 2;  // before "]}"
  return server::CollectionFrame{.open = whole.substr(0, cut), .close = whole.substr(cut), .before = {}, .after = {}};
}

}  // namespace

SuggestionText suggestionText(connector::Suggestion answer,
                              const std::vector<std::pair<std::string, double>>& similarities,
                              storage::AssetsDatabaseFacade::SnapshotParts compared) {
  // In the order compared; assets deleted meanwhile are left out.
  const std::unordered_set<std::string_view> present(compared.ids->begin(), compared.ids->end());
  record::OrderedMap<record::Number> distribution;
  for (const auto& [id, score] : similarities) {
    if (present.contains(id)) distribution.set(id, score);
  }
  answer.assets = connector::Assets{};
  answer.distribution = std::move(distribution);
  auto pieces = std::make_shared<const ConnectorPieces>(std::move(compared), frameOf(answer));
  const bool ascii = pieces->ascii();
  return SuggestionText{.pieces = std::move(pieces), .ascii = ascii};
}

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
server::LoopFuture<SuggestionText> suggestionTextOnWorker(server::SerialWorker& worker, connector::Suggestion answer,
                                                         std::vector<std::pair<std::string, double>> similarities,
                                                         storage::AssetsDatabaseFacade::SnapshotParts compared) {
  return worker.run([answer = std::move(answer), similarities = std::move(similarities),
                     compared = std::move(compared)]() mutable {
    return suggestionText(std::move(answer), similarities, std::move(compared));
  });
}

}  // namespace kalvex::service

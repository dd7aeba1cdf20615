#include "service/connector_servers/suggestion_text.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "common/record/record.h"
#include "common/spread_work.h"
#include "common/utf8.h"
#include "server/assets/joined_texts.h"
#include "service/connector_servers/record_conversion.h"

namespace kalvex::service {

namespace {

std::vector<core::Asset> readRecords(core::AssetsApi& api, StoredRecords stored) {
  if (auto* records = std::get_if<std::vector<core::Asset>>(&stored)) return std::move(*records);
  std::string& listing = std::get<std::string>(stored);
  core::Assets all = api.delegate().assetsSnapshot_decode(listing);
  std::string().swap(listing);  // the text goes once its records are made
  return std::move(*all.iterable);
}

// Each asset's text in connector form, made side by side; the first failure raises.
std::vector<std::string> connectorTexts(const std::vector<const core::Asset*>& picked) {
  std::vector<std::string> texts(picked.size());
  spreadWorkOrThrow(picked.size(), sideHelpers(), [&](size_t i) {
    texts[i] = dumpJson(record::toJson(convertRecord<connector::Asset>(*picked[i])));
  });
  return texts;
}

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

SuggestionText suggestionText(core::AssetsApi& api, connector::Suggestion answer,
                              const std::vector<std::pair<std::string, double>>& similarities,
                              StoredRecords stored) {
  const std::vector<core::Asset> records = readRecords(api, std::move(stored));
  std::unordered_map<std::string_view, const core::Asset*> byId;
  for (const auto& asset : records) byId.emplace(asset.id.get(), &asset);
  // In the order compared; assets deleted meanwhile are left out.
  std::vector<const core::Asset*> picked;
  record::OrderedMap<record::Number> distribution;
  for (const auto& [id, score] : similarities) {
    const auto hit = byId.find(id);
    if (hit == byId.end()) continue;
    picked.push_back(hit->second);
    distribution.set(id, score);
  }
  std::vector<std::string> texts = connectorTexts(picked);

  answer.assets = connector::Assets{};
  answer.distribution = std::move(distribution);
  const server::CollectionFrame frame = frameOf(answer);
  SuggestionText out;
  out.ascii = isAscii(frame.open) && isAscii(frame.close);
  for (const auto& text : texts) out.ascii = out.ascii && isAscii(text);
  out.pieces =
      std::make_shared<const server::JoinedTexts>(std::move(texts), server::CollectionBody::kPieceBytes, frame);
  return out;
}

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
server::LoopFuture<SuggestionText> suggestionTextOnWorker(server::SerialWorker& worker,
                                                         std::shared_ptr<core::AssetsApi> api,
                                                         connector::Suggestion answer,
                                                         std::vector<std::pair<std::string, double>> similarities,
                                                         StoredRecords stored) {
  return worker.run([api = std::move(api), answer = std::move(answer), similarities = std::move(similarities),
                     stored = std::move(stored)]() mutable {
    return suggestionText(*api, std::move(answer), similarities, std::move(stored));
  });
}

}  // namespace kalvex::service

// What a plug-in proposes and what the service answers: the creation seed of the create,
// suggestion and intention routes, the snapshot of a connector's assets, the save and reuse
// suggestion, and the plug-in's reaction to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/record/record.h"
#include "connector/model/asset_records.h"
#include "connector/model/code_analysis.h"
#include "connector/model/connection_records.h"
#include "connector/model/seed_records.h"

namespace kalvex::connector {

// The body of the intention route, and the asset inside a creation.
struct SeededConnectorAsset {
  std::optional<SeededAssetMetadata> metadata;
  Required<SeededFormat> format;
  static constexpr std::string_view kTypeName = "SeededConnectorAsset";
  static constexpr auto fields() {
    return std::tuple{field(&SeededConnectorAsset::metadata, "metadata"),
                      field(&SeededConnectorAsset::format, "format")};
  }
};

// The body of the create and suggestion routes; {} is a creation without an asset.
struct SeededConnectorCreation {
  std::optional<SeededConnectorAsset> asset;
  static constexpr std::string_view kTypeName = "SeededConnectorCreation";
  static constexpr auto fields() {
    return std::tuple{field(&SeededConnectorCreation::asset, "asset")};
  }
};

// The answer of the snapshot route.
struct ConnectorSnapshot {
  Required<Context> context;
  Required<Assets> assets;
  static constexpr std::string_view kTypeName = "ConnectorSnapshot";
  static constexpr auto fields() {
    return std::tuple{field(&ConnectorSnapshot::context, "context"),
                      field(&ConnectorSnapshot::assets, "assets")};
  }
};

struct ReuseReaction {
  Required<std::string> asset;  // the reused asset's identifier
  static constexpr std::string_view kTypeName = "ReuseReaction";
  static constexpr auto fields() { return std::tuple{field(&ReuseReaction::asset, "asset")}; }
};

// A plug-in's answer to a suggestion.
struct Reaction {
  Required<bool> save;
  std::optional<ReuseReaction> reuse;
  Required<SeededConnectorCreation> seed;
  static constexpr std::string_view kTypeName = "Reaction";
  static constexpr auto fields() {
    return std::tuple{field(&Reaction::save, "save"), field(&Reaction::reuse, "reuse"),
                      field(&Reaction::seed, "seed")};
  }
};

struct ReuseSuggestion {
  Required<bool> suggested;
  Required<Assets> assets;
  static constexpr std::string_view kTypeName = "ReuseSuggestion";
  static constexpr auto fields() {
    return std::tuple{field(&ReuseSuggestion::suggested, "suggested"),
                      field(&ReuseSuggestion::assets, "assets")};
  }
};

struct SaveSuggestion {
  Required<bool> suggested;
  static constexpr std::string_view kTypeName = "SaveSuggestion";
  static constexpr auto fields() { return std::tuple{field(&SaveSuggestion::suggested, "suggested")}; }
};

struct SuggestionTarget {
  Required<SeededConnectorCreation> seed;
  Required<int64_t> vector;  // the service always sends 0
  static constexpr std::string_view kTypeName = "SuggestionTarget";
  static constexpr auto fields() {
    return std::tuple{field(&SuggestionTarget::seed, "seed"),
                      field(&SuggestionTarget::vector, "vector")};
  }
};

// The answer of the suggestion route. "distribution" (asset identifier to similarity) is always
// written, also when empty.
struct Suggestion {
  Required<ReuseSuggestion> reuse;
  Required<SaveSuggestion> save;
  Required<SuggestionTarget> target;
  Required<Assets> assets;
  NumberMap distribution = record::OrderedMap<record::Number>{};
  static constexpr std::string_view kTypeName = "Suggestion";
  static constexpr auto fields() {
    return std::tuple{field(&Suggestion::reuse, "reuse"), field(&Suggestion::save, "save"),
                      field(&Suggestion::target, "target"), field(&Suggestion::assets, "assets"),
                      field(&Suggestion::distribution, "distribution")};
  }
};

}  // namespace kalvex::connector

// The asset search: one text per asset (content, name, description, tags, websites) searched
// fuzzily with the query, then each hit told exact (by which field) or suggested.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/asset.h"
#include "core/model/searched_assets.h"
#include "facades/search_fields.h"

namespace kalvex::server {

struct FuzzyOptions {
  double threshold = 0.33;
  int location = 0;
  int distance = 100;
  size_t maxPatternLength = 32;
};

struct FuzzyHit {
  size_t index;
  double score;  // 0 is a perfect match; lower is better
};

// Bitap-style approximate matching, case-insensitive and tokenized (query and texts split at
// blanks); hits sorted by score, best first, ties in text order.
std::vector<FuzzyHit> fuzzySearch(const std::vector<std::string_view>& texts, std::string_view query,
                                  const FuzzyOptions& options = {});

// One hit: the place of its asset among those searched, its fuzzy score, and how it matched.
struct SearchHit {
  size_t index;
  double score;
  core::SearchedMatchEnum match;
  bool exact;
};
// The hits as the answer lists them: the exact ones, then the suggested ones, each in the fuzzy
// search's order.
struct SearchHits {
  std::vector<SearchHit> hits;
  int64_t exact = 0, suggested = 0;
};
SearchHits matchFields(const std::vector<storage::SearchFields>& fields, const std::string& query);

// The decoded value of a query parameter ("+" and percent escapes), or nothing when absent.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name);

}  // namespace kalvex::server

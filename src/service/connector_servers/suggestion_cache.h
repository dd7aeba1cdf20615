// The candidates of save suggestions: fragments the service advised saving, each with a score
// that grows as close fragments keep being advised. A candidate whose score passes 3.0 is taken
// out to be saved on its own (an AUTOMATIC asset); once saved, its close neighbours (more than
// 0.85 similar) leave the cache and the others' scores drop by their similarity to it.
//
// Plain data, no locks: its owner confines it to one thread. Holds at most `capacity`
// candidates: adding to a full cache first drops the oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/seed.h"
#include "ml/fingerprint/fingerprint.h"

namespace kalvex::service {

struct CachedSuggestion {
  double score = 0;
  core::Seed seed;
  std::vector<int32_t> vector;  // the fingerprint
  ::ml::Snippet snippet;          // built from it once
};

class SuggestionCache {
 public:
  static constexpr size_t kCapacity = 10000;
  static constexpr double kPromotionScore = 3.0;
  static constexpr double kNeighbourSimilarity = 0.85;

  explicit SuggestionCache(size_t capacity = kCapacity) : capacity_(capacity) {}

  // Scores the new candidate against every cached one (each gains the similarity, and so does
  // the new one, which starts at 1.0) and appends it. The candidate to save, if one passed 3.0,
  // is taken out at once: the new one when it passed, else the last that passed.
  std::optional<CachedSuggestion> add(core::Seed seed, std::vector<int32_t> vector);

  // After `saved` was stored: drops its close neighbours and lowers the others, repeated for
  // every dropped neighbour.
  void adjust(const ::ml::Snippet& saved);
  static std::vector<CachedSuggestion> adjustSimilarity(std::vector<CachedSuggestion> list, const ::ml::Snippet& snippet);

  // The daily tick: empties a cache holding more than `capacity`. True when it did.
  bool tick();

  const std::vector<CachedSuggestion>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  size_t capacity_;
  std::vector<CachedSuggestion> entries_;
};

}  // namespace kalvex::service

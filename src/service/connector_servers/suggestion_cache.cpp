/*
 * Keeps the save-suggestion candidates in a vector, oldest first. add scores a new candidate
 * against all cached ones, appends it, and may take one out to be saved. adjust rescores the rest
 * after a save, and tick empties a cache grown past its capacity.
 */
#include "service/connector_servers/suggestion_cache.h"

#include <string>

#include "service/logger.h"

namespace kalvex::service {

std::optional<CachedSuggestion> SuggestionCache::add(core::Seed seed, std::vector<int32_t> vector) {
  // A zero capacity keeps nothing and so never promotes anything.
  if (capacity_ == 0) return std::nullopt;
  if (entries_.size() >= capacity_) {
    // Drops just enough of the oldest to leave room for one: with capacity 3 and 3 entries, 1 is
    // erased, so the push below never takes the cache past capacity.
    const size_t dropped = entries_.size() - capacity_ + 1;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
    logger().info("The suggestion cache is full (" + std::to_string(capacity_) + " candidates): dropped the oldest");
  }
  CachedSuggestion added{.score = 1.0, .seed = std::move(seed), .vector = std::move(vector), .snippet = {}};
  added.snippet = ::ml::buildSnippet(added.vector);
  std::optional<size_t> promoted;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const double similarity = added.snippet.compare(entries_[i].snippet);
    entries_[i].score += similarity;
    added.score += similarity;
    // Later indices overwrite earlier ones, so the last cached entry past 3.0 is chosen; the new
    // entry, checked after the loop, is chosen over all of them.
    if (entries_[i].score > kPromotionScore) promoted = i;
  }
  if (added.score > kPromotionScore) promoted = entries_.size();
  entries_.push_back(std::move(added));
  if (!promoted) return std::nullopt;
  // The promoted entry leaves the cache even when the check below then returns nothing.
  CachedSuggestion taken = std::move(entries_[*promoted]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*promoted));
  // A candidate that never gained anything is not saved.
  if (taken.score == 1.0) return std::nullopt;
  return taken;
}

std::vector<CachedSuggestion> SuggestionCache::adjustSimilarity(std::vector<CachedSuggestion> list,
                                                                const ::ml::Snippet& snippet) {
  std::vector<CachedSuggestion> kept;
  std::vector<::ml::Snippet> dropped;
  for (auto& entry : list) {
    const double similarity = snippet.compare(entry.snippet);
    // Above 0.85 the entry is removed and its snippet becomes a new origin. For example, if the
    // saved snippet matches A at 0.9, A goes, and the kept entries are lowered again by their
    // similarity to A.
    if (similarity > kNeighbourSimilarity) {
      dropped.push_back(std::move(entry.snippet));
    } else {
      entry.score -= similarity;
      kept.push_back(std::move(entry));
    }
  }
  // Each dropped neighbour rescans only the survivors, which can drop further entries in turn.
  for (const auto& neighbour : dropped) kept = adjustSimilarity(std::move(kept), neighbour);
  return kept;
}

void SuggestionCache::adjust(const ::ml::Snippet& saved) { entries_ = adjustSimilarity(std::move(entries_), saved); }

bool SuggestionCache::tick() {
  // add never lets the size pass capacity, so only a cache holding more than capacity is cleared
  // here.
  if (entries_.size() <= capacity_) return false;
  entries_.clear();
  return true;
}

}  // namespace kalvex::service

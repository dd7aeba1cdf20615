/*
 * Suggests the candidate a mistyped name most likely meant, for messages that offer it. Each
 * candidate is scored by a case-insensitive edit distance, and it qualifies when that distance is
 * small or when one name is a long enough prefix of the other. The first qualifying candidate with
 * the fewest edits is kept.
 */
#include "common/closest_name.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace kalvex {

namespace {

constexpr size_t kMostEdits = 2;
constexpr size_t kShortestPrefix = 4;

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Levenshtein distance, letter case aside, with one row of the table kept.
size_t editsBetween(std::string_view a, std::string_view b) {
  // A single row is kept: after step i, row[j] is the distance between the first i letters of a
  // and the first j of b. diagonal holds the previous row's value at j-1, taken before it is
  // overwritten.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // Deleting, inserting and replacing each cost one. Replacing costs nothing when the folded
      // letters match, so "ab" against "Ac" is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace

std::optional<std::string> closestName(std::string_view name, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  size_t bestEdits = 0;
  for (const auto& candidate : candidates) {
    const size_t edits = editsBetween(name, candidate);
    // A prefix match can beat the two-edit limit: "time" against "timestamp" is 5 edits, but both
    // names have at least four letters, so it still qualifies.
    const bool prefix = std::min(name.size(), candidate.size()) >= kShortestPrefix &&
                        (startsWithFolded(candidate, name) || startsWithFolded(name, candidate));
    // The strict < keeps the earlier candidate on a tie. With "colr", "color" (1 edit) wins over
    // "colour" (2 edits).
    if ((edits <= kMostEdits || prefix) && (!best || edits < bestEdits)) {
      best = candidate;
      bestEdits = edits;
    }
  }
  return best;
}

}  // namespace kalvex

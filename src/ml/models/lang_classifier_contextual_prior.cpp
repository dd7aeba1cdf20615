/*
 * Turns a language distribution into five languages with colour codes. ranking orders the record's
 * numeric entries by score. The candidates are the top key followed by every key scoring at least
 * kCandidateShare of the best. The pool is the candidates found in the context list, or all
 * candidates when none are. Output refuses duplicates and stops at five, so the order of the fill
 * steps decides what survives: the chosen language, the in-context candidates, the prior, the
 * leading candidates, the context list, then the whole ranking.
 */
#include "ml/models/lang_classifier_contextual_prior.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "common/console_line.h"
#include "ml/ml_errors.h"

namespace kalvex::ml {
namespace {

constexpr std::size_t kOutputSize = 5;
constexpr std::size_t kLeadingCandidates = 3;

using Entry = std::pair<std::string, double>;

template <typename Range>
bool contains(const Range& range, const std::string& value) {
  return std::find(range.begin(), range.end(), value) != range.end();
}

// Entries by value, largest first; equal values in the reverse of the key order.
std::vector<Entry> ranking(const core::LanguageClassifierDistribution& distribution) {
  std::vector<Entry> entries;
  Json json = record::toJson(distribution);
  for (const auto& [key, value] : json.items()) {
    if (value.is_number()) entries.emplace_back(key, value.get<double>());
  }
  // Reversing before the stable sort is what puts equal scores in reverse key order: for keys a
  // and b both at 0.4, b comes first.
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.second > b.second; });
  return entries;
}

class Output {
 public:
  bool full() const { return languages_.size() >= kOutputSize; }
  bool holds(const std::string& language) const { return contains(languages_, language); }
  // Appends each language not yet held, until the output is full.
  template <typename Range>
  void fill(const Range& languages, std::int64_t colour) {
    for (const auto& language : languages) {
      if (full()) return;
      if (!holds(language)) add(language, colour);
    }
  }
  void add(const std::string& language, std::int64_t colour) {
    languages_.push_back(language);
    colours_.push_back(colour);
  }
  core::LanguageClassifierPriorReturnable result() && {
    return core::LanguageClassifierPriorReturnable{std::move(languages_), std::move(colours_)};
  }

 private:
  std::vector<std::string> languages_;
  std::vector<std::int64_t> colours_;
};

}  // namespace

core::LanguageClassifierPriorReturnable langClassifierContextualPrior(const core::LanguageClassifierReturnable& result,
                                                                      const std::optional<std::string>& prior,
                                                                      const std::vector<std::string>& context) {
  auto ranked = ranking(result.distribution.get());
  if (ranked.empty()) throw StateError("No element");
  double top = ranked.front().second;
  std::ostringstream topText;
  topText << top;
  // The top score is printed in the stream's default format, such as 0.9 or 1e-05.
  printLine(topText.str());

  // The top key stands twice at the head of the candidates.
  std::vector<std::string> candidates{ranked.front().first};
  for (const auto& [key, value] : ranked) {
    // The ranking is descending, so the first key under the share ends the candidates; the negated
    // test also stops at a NaN value.
    if (!(value >= kCandidateShare * top)) break;
    candidates.push_back(key);
  }
  std::vector<std::string> inContext;
  for (const auto& candidate : candidates) {
    if (contains(context, candidate)) inContext.push_back(candidate);
  }
  // With no candidate in the context, every candidate is in the pool.
  const auto& pool = inContext.empty() ? candidates : inContext;

  Output output;
  // With a zero top score and a prior, the prior leads whether or not it is a candidate. Otherwise
  // the prior leads only when it is in the pool, else the pool's first key does.
  if (top == 0 && prior) {
    output.add(*prior, 1);
  } else if (prior && contains(pool, *prior)) {
    output.add(*prior, 1);
  } else {
    output.add(pool.front(), 1);
  }
  output.fill(inContext, 1);
  // The prior gets colour 2 only when it was not already placed with colour 1.
  if (prior && !output.holds(*prior) && !output.full()) output.add(*prior, 2);
  // Only the first three candidate entries, or fewer when there are fewer, are offered with colour
  // 2.
  output.fill(std::vector<std::string>(candidates.begin(),
                                       candidates.begin() + static_cast<long>(std::min(kLeadingCandidates, candidates.size()))),
              2);
  output.fill(context, 3);
  std::vector<std::string> rankedKeys;
  for (const auto& entry : ranked) rankedKeys.push_back(entry.first);
  // The full ranking comes last, so the output reaches five languages whenever the distribution
  // has enough distinct keys.
  output.fill(rankedKeys, 3);
  return std::move(output).result();
}

}  // namespace kalvex::ml

// Re-ranks the language distribution into five languages with colour codes, favouring among the
// near-best languages those of the user's context and the prior language:
//   1 the chosen language and candidates found in the context,
//   2 the prior language and the leading candidates,
//   3 fillers from the context list or the rest of the ranking.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/language_classifier_prior_returnable.h"
#include "core/model/language_classifier_returnable.h"

namespace kalvex::ml {

// Candidates are the languages scoring at least this share of the best score.
inline constexpr double kCandidateShare = 0.75;

// Writes the top value to standard output. StateError "No element" when the distribution holds
// no value.
core::LanguageClassifierPriorReturnable langClassifierContextualPrior(const core::LanguageClassifierReturnable& result,
                                                                      const std::optional<std::string>& prior,
                                                                      const std::vector<std::string>& context);

}  // namespace kalvex::ml

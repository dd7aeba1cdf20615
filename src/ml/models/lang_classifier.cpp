/*
 * Runs the language model once over the bigrams and trigrams of a normalized prefix of the text.
 * It reads the single output row of scores in kLanguageLabels order and returns two things: the
 * display name of the best label, and a distribution record keyed by label with each score rounded
 * to ten decimals.
 */
#include "ml/models/lang_classifier.h"

#include <cstdio>
#include <cstdlib>

#include "ml/ml_errors.h"
#include "ml/models/language_labels.h"
#include "ml/preprocessing/text_normalization.h"

namespace kalvex::ml {

double roundTo10Places(double value) {
  char text[400];
  // A double's %.10f form fits the 400-byte buffer even at the largest magnitudes. strtod then
  // reads back the nearest double to that decimal, so 0.123456789012 comes back as 0.1234567890.
  std::snprintf(text, sizeof text, "%.10f", value);
  return std::strtod(text, nullptr);
}

std::size_t LangClassifier::getMaxIdx(const std::vector<double>& scores) {
  std::size_t best = 0;
  // Starting at 0 means a score must be above 0 to win, so for {0, -1} or an empty list the index
  // stays 0.
  double bestValue = 0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (scores[i] > bestValue) {
      bestValue = scores[i];
      best = i;
    }
  }
  return best;
}

core::LanguageClassifierReturnable LangClassifier::classify(std::string_view text) {
  // Only the n-grams at the first `tokenLimit` positions count: the text's normalized form is
  // needed only that far (two units beyond, for the last trigram).
  const auto limit = static_cast<std::size_t>(tokenLimit());
  auto grams = normalizedBigramsThenTrigrams(normalizedPrefix(text, limit + 2), tokenLimit());
  // Shaped [1, 30], so the run writes one row with a score per label into it.
  TensorValue holder = reshape(TensorValue(TensorValue::List(kLanguageLabels.size(), 0.0)),
                               {1, static_cast<std::int64_t>(kLanguageLabels.size())});
  interpreter().run(vectorize(grams), holder);
  std::vector<double> scores;
  for (const auto& score : holder.list().at(0).list()) {
    if (!score.isDouble()) throw ArgumentError("The model's output is not a list of numbers");
    scores.push_back(score.asDouble());
  }
  Json distribution = Json::object();
  for (std::size_t i = 0; i < kLanguageLabels.size(); ++i) {
    distribution[std::string(kLanguageLabels[i])] = roundTo10Places(scores.at(i));
  }
  return core::LanguageClassifierReturnable{
      convertExtToString(kLanguageLabels[getMaxIdx(scores)]),
      record::fromJson<core::LanguageClassifierDistribution>(distribution)};
}

}  // namespace kalvex::ml

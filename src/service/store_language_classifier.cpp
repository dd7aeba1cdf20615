#include "service/store_language_classifier.h"

#include "common/record/record.h"

namespace kalvex::service {

database::LanguageGuess StoreLanguageClassifier::classifyLanguage(const std::string& text) {
  const auto result = facade_.classifyLanguage(text);
  database::LanguageGuess guess{.language = *result.language, .distribution = {}};
  // The distribution's JSON form is the map from label to probability.
  for (const auto& [label, value] : record::toJson(*result.distribution).items()) {
    if (value.is_number()) guess.distribution.set(label, record::Number(value.get<double>()));
  }
  return guess;
}

}  // namespace kalvex::service

// The language classifier: one model run over the character bigrams and trigrams of the text,
// the best of 30 scores as the language, and all scores as a distribution.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/language_classifier_returnable.h"
#include "ml/models/tflite_base_model.h"

namespace kalvex::ml {

class LangClassifier : public TFLiteBaseModel {
 public:
  static constexpr int kTokenLimit = 512;

  LangClassifier(BytesFuture modelBytes, BytesFuture vocabularyBytes, int tokenLimit = kTokenLimit)
      : TFLiteBaseModel(std::move(modelBytes), std::move(vocabularyBytes), tokenLimit) {}

  // Requires booted(). A text under two characters (after normalization) has no n-gram and
  // raises ArgumentError "Array lengths cannot be 0.".
  core::LanguageClassifierReturnable classify(std::string_view text);

  // The index of the first strictly largest score above 0, else 0.
  static std::size_t getMaxIdx(const std::vector<double>& scores);
};

// The value written with ten digits after the decimal point and read back.
double roundTo10Places(double value);

}  // namespace kalvex::ml

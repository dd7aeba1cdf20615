#include "ml/models/is_code.h"

#include <cmath>
#include <map>

#include "ml/ml_errors.h"
#include "ml/preprocessing/text_normalization.h"

namespace kalvex::ml {

std::vector<std::u16string> IsCode::chunkString(std::u16string_view normalized) {
  std::vector<std::u16string> chunks;
  std::size_t count = (normalized.size() + kChunkLength - 1) / kChunkLength;
  for (std::size_t k = 0; k < count; ++k) {
    auto chunk = normalized.substr(k * kChunkLength, kChunkLength);
    if (!trimWhiteSpace(chunk).empty()) chunks.emplace_back(chunk);
  }
  if (chunks.size() >= 2 && chunks.back().size() < kShortestLastChunk) chunks.pop_back();
  return chunks;
}

core::IsCodeReturnable IsCode::classify(std::string_view text) {
  std::u16string normalized = removeWhitespaceAndLower(toUtf16(text));
  record::Number probability = 0;
  for (const auto& chunk : chunkString(normalized)) {
    auto grams = bigramsThenTrigrams(chunk, tokenLimit());
    // A chunk with fewer than two characters yields no n-gram and cannot be judged; it is
    // skipped rather than failing the whole text.
    if (grams.empty()) continue;
    TensorValue holder = reshape(TensorValue{0.0}, {1, 1});
    std::map<int, TensorValue*> outputs{{0, &holder}};
    interpreter().runForMultipleInputs({vectorize(grams)}, outputs);
    const TensorValue& textProbability = holder.list().at(0).list().at(0);
    if (!textProbability.isDouble()) throw ArgumentError("The model's output is not a number");
    double p = 1.0 - textProbability.asDouble();
    if (!std::isnan(p) && p > 0.5) return core::IsCodeReturnable{true, p};
    probability = p;
  }
  return core::IsCodeReturnable{false, probability};
}

}  // namespace kalvex::ml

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

std::vector<double> IsCode::codeProbabilities(const std::vector<TensorValue>& rows) {
  TensorValue::List batch(rows.begin(), rows.end());
  auto count = static_cast<std::int64_t>(rows.size());
  TensorValue holder = reshape(TensorValue(TensorValue::List(rows.size(), 0.0)), {count, 1});
  std::map<int, TensorValue*> outputs{{0, &holder}};
  interpreter().runForMultipleInputs({TensorValue(std::move(batch))}, outputs);
  std::vector<double> probabilities;
  for (const auto& row : holder.list()) {
    const TensorValue& textProbability = row.list().at(0);
    if (!textProbability.isDouble()) throw ArgumentError("The model's output is not a number");
    probabilities.push_back(1.0 - textProbability.asDouble());
  }
  return probabilities;
}

core::IsCodeReturnable IsCode::classify(std::string_view text) {
  std::u16string normalized = removeWhitespaceAndLower(toUtf16(text));
  // Each chunk's input row. A chunk with fewer than two characters yields no n-gram and cannot
  // be judged; it is skipped rather than failing the whole text.
  std::vector<TensorValue> rows;
  for (const auto& chunk : chunkString(normalized)) {
    auto grams = bigramsThenTrigrams(chunk, tokenLimit());
    if (!grams.empty()) rows.push_back(std::move(vectorize(grams).list().front()));
  }
  // The first chunk runs alone: most code answers there. The rest run in batches of rows of one
  // length (every full chunk gives 128 n-grams), one model run per batch rather than per chunk;
  // each row of a batch is computed as it would be alone, so the first chunk judged to be code
  // and the last probability are those of a run per chunk.
  record::Number probability = 0;
  bool alone = false;
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t end = start + 1;
    while (!alone && start > 0 && end < rows.size() && rows[end].list().size() == rows[start].list().size()) ++end;
    std::vector<double> judged;
    try {
      judged = codeProbabilities({rows.begin() + static_cast<long>(start), rows.begin() + static_cast<long>(end)});
    } catch (const std::exception&) {
      // A batch that fails (a broken model) is run again chunk by chunk, so the chunks before
      // the failing one answer, or the failure comes, just as with a run per chunk.
      if (end - start == 1) throw;
      alone = true;
      continue;
    }
    for (double p : judged) {
      if (!std::isnan(p) && p > 0.5) return core::IsCodeReturnable{true, p};
      probability = p;
    }
    start = end;
  }
  return core::IsCodeReturnable{false, probability};
}

}  // namespace kalvex::ml

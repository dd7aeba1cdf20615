#include "ml/models/is_code.h"

#include <cmath>
#include <map>
#include <optional>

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

std::vector<double> IsCode::codeProbabilities(std::vector<TensorValue>& rows) {
  auto count = static_cast<std::int64_t>(rows.size());
  TensorValue holder = reshape(TensorValue(TensorValue::List(rows.size(), 0.0)), {count, 1});
  std::map<int, TensorValue*> outputs{{0, &holder}};
  // The rows are lent to the run and given back, also when it fails, rather than copied.
  std::vector<TensorValue> inputs(1);
  inputs[0] = TensorValue(std::move(rows));
  struct GiveBack {
    std::vector<TensorValue>& rows;
    TensorValue& input;
    ~GiveBack() { rows = std::move(input.list()); }
  } giveBack{rows, inputs[0]};
  interpreter().runForMultipleInputs(inputs, outputs);
  std::vector<double> probabilities;
  for (const auto& row : holder.list()) {
    const TensorValue& textProbability = row.list().at(0);
    if (!textProbability.isDouble()) throw ArgumentError("The model's output is not a number");
    probabilities.push_back(1.0 - textProbability.asDouble());
  }
  return probabilities;
}

namespace {

// Rows judged in one model run at most: a long text's rows are made as its chunks are cut, and
// dropped once judged.
constexpr std::size_t kBatchRows = 256;
// Normalized units kept before those already cut into chunks are dropped.
constexpr std::size_t kKeptUnits = 64 * 1024;

}  // namespace

// The first chunk runs alone: most code answers there. The rest run in batches of rows of one
// length (every full chunk gives 128 n-grams), one model run per batch rather than per chunk; each
// row of a batch is computed as it would be alone, so the first chunk judged to be code and the
// last probability are those of a run per chunk. The normalized text is cut into chunks as it is
// made (NormalizedPieces), so a long text costs no more memory than a short one.
class IsCode::Judge {
 public:
  explicit Judge(IsCode& model) : model_(model) {}

  // Judges the row now or with the next batch; the answer once a chunk is judged to be code.
  std::optional<core::IsCodeReturnable> add(TensorValue row) {
    if (!pending_.empty() && pending_.front().list().size() != row.list().size()) {
      if (auto code = flush()) return code;
    }
    pending_.push_back(std::move(row));
    if (first_ || alone_ || pending_.size() == kBatchRows) {
      first_ = false;
      return flush();
    }
    return std::nullopt;
  }

  // Judges the rows still waiting; the answer for the whole text.
  core::IsCodeReturnable finish() {
    if (auto code = flush()) return *code;
    return core::IsCodeReturnable{false, probability_};
  }

 private:
  std::optional<core::IsCodeReturnable> flush() {
    std::vector<TensorValue> rows = std::move(pending_);
    pending_.clear();
    if (rows.empty()) return std::nullopt;
    std::vector<double> judged;
    try {
      judged = model_.codeProbabilities(rows);
    } catch (const std::exception&) {
      // A batch that fails (a broken model) is run again chunk by chunk, so the chunks before
      // the failing one answer, or the failure comes, just as with a run per chunk.
      if (rows.size() == 1) throw;
      alone_ = true;
      for (auto& row : rows) {
        pending_.push_back(std::move(row));
        if (auto code = flush()) return code;
      }
      return std::nullopt;
    }
    for (double p : judged) {
      if (!std::isnan(p) && p > 0.5) return core::IsCodeReturnable{true, p};
      probability_ = p;
    }
    return std::nullopt;
  }

  IsCode& model_;
  std::vector<TensorValue> pending_;
  record::Number probability_ = 0;
  bool first_ = true;
  bool alone_ = false;
};

core::IsCodeReturnable IsCode::classify(std::string_view text) {
  Judge judge(*this);
  NormalizedPieces pieces(text);
  std::u16string normalized;  // the units made so far, from `at` on not yet cut
  std::size_t at = 0;
  bool more = true;
  std::size_t kept = 0;  // non-blank chunks
  for (;;) {
    while (more && normalized.size() - at < kChunkLength) more = pieces.next(normalized);
    if (at == normalized.size()) break;
    const std::u16string_view chunk = std::u16string_view(normalized).substr(at, kChunkLength);
    at += chunk.size();
    if (trimWhiteSpace(chunk).empty()) continue;
    // Only the text's last chunk can be short; it is dropped when another chunk was kept.
    if (++kept >= 2 && chunk.size() < kShortestLastChunk) break;
    // A chunk with fewer than two characters yields no n-gram and cannot be judged; it is
    // skipped rather than failing the whole text.
    auto grams = bigramsThenTrigrams(chunk, tokenLimit());
    if (!grams.empty()) {
      if (auto code = judge.add(std::move(vectorize(grams).list().front()))) return *code;
    }
    if (at > kKeptUnits) {
      normalized.erase(0, at);
      at = 0;
    }
  }
  return judge.finish();
}

}  // namespace kalvex::ml

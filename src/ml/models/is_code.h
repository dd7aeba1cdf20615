// The code-or-text classifier: the model judges the normalized text in chunks of 100 UTF-16
// code units and answers at the first chunk judged to be code. The chunks after the first are
// judged in batches of one model run each, with the answer of a run per chunk. The text is
// normalized and cut as it is judged, so a long text is never held in another form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/is_code_returnable.h"
#include "ml/models/tflite_base_model.h"

namespace kalvex::ml {

class IsCode : public TFLiteBaseModel {
 public:
  static constexpr int kTokenLimit = 128;
  static constexpr std::size_t kChunkLength = 100;
  static constexpr std::size_t kShortestLastChunk = 20;

  IsCode(BytesFuture modelBytes, BytesFuture vocabularyBytes, int tokenLimit = kTokenLimit)
      : TFLiteBaseModel(std::move(modelBytes), std::move(vocabularyBytes), tokenLimit) {}

  // Requires booted(). A text with nothing to judge (empty, only blanks, or a single character)
  // is not code, with probability 0.
  core::IsCodeReturnable classify(std::string_view text);

  // The non-blank 100-unit chunks of a normalized text; a short last chunk (under 20 units) is
  // dropped when there are others.
  static std::vector<std::u16string> chunkString(std::u16string_view normalized);

 private:
  class Judge;
  // One model run over input rows of one length; each row's probability of code.
  std::vector<double> codeProbabilities(std::vector<TensorValue>& rows);
};

}  // namespace kalvex::ml

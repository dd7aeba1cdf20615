// What both text classifiers share: the model and vocabulary files (futures of their bytes,
// started by the composition root), the interpreter and vocabulary made from them by the boot,
// and the n-gram limit of the model's input row.
#pragma once

#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ml/runtime/interpreter.h"
#include "ml/tokenizers/char_ngram.h"

namespace kalvex::ml {

using BytesFuture = std::shared_future<std::vector<std::uint8_t>>;

// A future of a file's bytes, read on a worker thread; a missing or unreadable file fails it
// with kalvex::Exception naming the path.
BytesFuture readFileBytesAsync(const std::string& path);

class TFLiteBaseModel {
 public:
  TFLiteBaseModel(BytesFuture modelBytes, BytesFuture vocabularyBytes, int tokenLimit);

  // Completes when both the interpreter and the vocabulary are loaded. The first call starts
  // the loads (they run in whichever thread first waits on the future); every later call returns
  // the same future, so a failed boot answers every wait with the same error.
  std::shared_future<void> booted();

  int tokenLimit() const { return tokenLimit_; }

  // The model input row for the n-grams (token ids, 1 for unknown n-grams).
  TensorValue vectorize(const std::vector<std::string>& ngrams) const;

 protected:
  // StateError until the boot has set them.
  Interpreter& interpreter();
  const Vocabulary& dictionary() const;

 private:
  void loadModel();
  void loadDictionary();
  void boot();

  BytesFuture modelBytes_;
  BytesFuture vocabularyBytes_;
  std::optional<Vocabulary> dictionary_;
  std::optional<Interpreter> interpreter_;
  std::once_flag bootedOnce_;
  std::shared_future<void> booted_;
  int tokenLimit_;
};

}  // namespace kalvex::ml

// What both text classifiers share: the model and vocabulary files (futures of their bytes,
// started by the composition root), the interpreter and vocabulary made from them by the boot,
// and the n-gram limit of the model's input row.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
  // the loads (they run in whichever thread first waits on the future); later calls return the
  // same future. After a failed boot, a model that knows where its files are (reloadFrom) reads
  // them again on the next call, since a file being replaced reads badly once; without that,
  // every wait gets the same error.
  std::shared_future<void> booted();
  using BytesSource = std::function<BytesFuture()>;
  void reloadFrom(BytesSource model, BytesSource vocabulary);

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
  BytesSource readModel_;
  BytesSource readVocabulary_;
  std::mutex bootMutex_;
  std::shared_future<void> booted_;
  std::shared_ptr<std::atomic<bool>> bootFailed_;  // of the current boot
  int tokenLimit_;
};

}  // namespace kalvex::ml

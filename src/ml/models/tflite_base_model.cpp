#include "ml/models/tflite_base_model.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "ml/ml_errors.h"

namespace kalvex::ml {

BytesFuture readFileBytesAsync(const std::string& path) {
  return std::async(std::launch::async, [path] {
           std::ifstream in(path, std::ios::binary);
           if (!in) throw Exception("Unable to read asset " + path);
           // Read in blocks rather than a character at a time, into room for the whole file: the
           // models are megabytes, and every copy of them shows in the boot.
           std::vector<std::uint8_t> bytes;
           std::error_code unknown;
           auto size = std::filesystem::file_size(path, unknown);
           if (!unknown) bytes.reserve(size);
           char block[1 << 16];
           while (in.read(block, sizeof block) || in.gcount() > 0) {
             bytes.insert(bytes.end(), block, block + in.gcount());
           }
           if (in.bad()) throw Exception("Unable to read asset " + path);
           return bytes;
         })
      .share();
}

TFLiteBaseModel::TFLiteBaseModel(BytesFuture modelBytes, BytesFuture vocabularyBytes, int tokenLimit)
    : modelBytes_(std::move(modelBytes)), vocabularyBytes_(std::move(vocabularyBytes)), tokenLimit_(tokenLimit) {}

std::shared_future<void> TFLiteBaseModel::booted() {
  std::call_once(bootedOnce_, [this] { booted_ = std::async(std::launch::deferred, [this] { boot(); }).share(); });
  return booted_;
}

void TFLiteBaseModel::boot() {
  // Both loads run to the end; the first failure is the boot's.
  std::exception_ptr first;
  for (auto load : {&TFLiteBaseModel::loadModel, &TFLiteBaseModel::loadDictionary}) {
    try {
      (this->*load)();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TFLiteBaseModel::loadModel() {
  const auto& bytes = modelBytes_.get();
  interpreter_.emplace(Interpreter::fromBuffer(bytes));
}

void TFLiteBaseModel::loadDictionary() {
  const auto& bytes = vocabularyBytes_.get();
  dictionary_ = parseVocabulary(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Interpreter& TFLiteBaseModel::interpreter() {
  if (!interpreter_) throw StateError("The model has not booted: no interpreter.");
  return *interpreter_;
}

const Vocabulary& TFLiteBaseModel::dictionary() const {
  if (!dictionary_) throw StateError("The model has not booted: no vocabulary.");
  return *dictionary_;
}

TensorValue TFLiteBaseModel::vectorize(const std::vector<std::string>& ngrams) const {
  return ml::vectorize(dictionary(), ngrams);
}

}  // namespace kalvex::ml

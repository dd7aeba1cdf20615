/*
 * Reads model and vocabulary files into byte futures and, on the first wait on booted(), turns
 * them into an interpreter and a vocabulary. booted() hands out one shared future per boot under
 * bootMutex_. The boot is deferred, so it runs in the thread that first waits, and a failure sets
 * that boot's shared atomic flag. When that flag is set and reloadFrom has given sources, the next
 * booted() call fetches fresh byte futures and starts a new boot.
 */
#include "ml/models/tflite_base_model.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include <spdlog/spdlog.h>

#include "common/errors.h"
#include "ml/ml_errors.h"

namespace kalvex::ml {

BytesFuture readFileBytesAsync(const std::string& path) {
  return std::async(std::launch::async, [path] {
           std::ifstream in(path, std::ios::binary);
           if (!in) throw Exception("Unable to read asset " + path);
           // Read straight into room for the whole file: the models are megabytes, and every
           // copy of them shows in the boot. A file that grows meanwhile is read to its end.
           std::vector<std::uint8_t> bytes;
           std::error_code unknown;
           auto size = std::filesystem::file_size(path, unknown);
           std::size_t filled = 0;
           // One byte beyond the reported size lets a file of exactly that size reach end of file
           // without a doubling. When the size is unknown, the buffer starts at 64 KiB.
           bytes.resize(unknown ? std::size_t{1} << 16 : static_cast<std::size_t>(size) + 1);
           // A short read sets failbit but gcount still counts its bytes, so the loop keeps them
           // and ends only when a read brings none.
           while (in.read(reinterpret_cast<char*>(bytes.data() + filled), static_cast<std::streamsize>(bytes.size() - filled)) ||
                  in.gcount() > 0) {
             filled += static_cast<std::size_t>(in.gcount());
             if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
           }
           if (in.bad()) throw Exception("Unable to read asset " + path);
           bytes.resize(filled);
           return bytes;
         })
      .share();
}

TFLiteBaseModel::TFLiteBaseModel(BytesFuture modelBytes, BytesFuture vocabularyBytes, int tokenLimit)
    : modelBytes_(std::move(modelBytes)), vocabularyBytes_(std::move(vocabularyBytes)), tokenLimit_(tokenLimit) {}

void TFLiteBaseModel::reloadFrom(BytesSource model, BytesSource vocabulary) {
  std::lock_guard lock(bootMutex_);
  readModel_ = std::move(model);
  readVocabulary_ = std::move(vocabulary);
}

std::shared_future<void> TFLiteBaseModel::booted() {
  std::lock_guard lock(bootMutex_);
  // A new boot starts only when the current one has finished with a failure and both sources are
  // set; a boot still pending or one that succeeded keeps its future.
  const bool again = bootFailed_ && *bootFailed_ && readModel_ && readVocabulary_;
  if (booted_.valid() && !again) return booted_;
  if (again) {
    spdlog::warn("A classification model failed to load; reading its files again");
    modelBytes_ = readModel_();
    vocabularyBytes_ = readVocabulary_();
  }
  auto failed = std::make_shared<std::atomic<bool>>(false);
  bootFailed_ = failed;
  // The lambda holds this boot's own flag, so an older boot never writes the flag of a newer one.
  booted_ = std::async(std::launch::deferred, [this, failed] {
              try {
                boot();
              } catch (...) {
                *failed = true;
                throw;
              }
            }).share();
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
  // get() waits for the file read and rethrows its exception, such as the unreadable-asset
  // Exception.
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

// The one object through which the servers classify text: the code-or-text model, the language
// model, and one future that completes when both have loaded.
//
// The models load on first use: the first caller of booted() starts both loads, and whoever
// waits on the future (the first classifying request) waits for them. Every classification call
// requires a completed boot.
#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/is_code_returnable.h"
#include "core/model/language_classifier_prior_returnable.h"
#include "core/model/language_classifier_returnable.h"
#include "ml/models/is_code.h"
#include "ml/models/lang_classifier.h"

namespace kalvex::ml {

// The four model files, relative to the application's asset bundle.
inline constexpr std::string_view kCodeVsTextModelAsset = "assets/code_vs_text.tflite";
inline constexpr std::string_view kCodeVsTextVocabularyAsset = "assets/code_vs_text_vocab.json";
inline constexpr std::string_view kLanguageModelAsset = "assets/lang_classifier.tflite";
inline constexpr std::string_view kLanguageVocabularyAsset = "assets/lang_classifier_vocab.json";

class AssetClassifyFacade {
 public:
  AssetClassifyFacade(std::unique_ptr<IsCode> isCodeClassifier, std::unique_ptr<LangClassifier> langClassifier);

  // Starts reading the four files below `bundle` at once; nothing is parsed until booted().
  static std::unique_ptr<AssetClassifyFacade> fromBundle(const std::filesystem::path& bundle);

  // Completes when both models have booted; fails with the first model's error after both
  // loads have finished. The same future on every call until a boot fails; then the next call
  // boots again (a model read from files reads them again).
  std::shared_future<void> booted();

  // Safe from any thread: each model runs one text at a time (the service loop and the
  // creation's inference worker both classify).
  core::IsCodeReturnable isCode(std::string_view text);
  core::LanguageClassifierReturnable classifyLanguage(std::string_view text);
  core::LanguageClassifierPriorReturnable classifyLanguageWithPrior(const core::LanguageClassifierReturnable& result,
                                                                    const std::vector<std::string>& context,
                                                                    const std::optional<std::string>& prior);

 private:
  std::unique_ptr<IsCode> isCodeClassifier_;
  std::unique_ptr<LangClassifier> langClassifier_;
  std::mutex isCodeMutex_;
  std::mutex langMutex_;
  std::mutex bootMutex_;
  std::shared_future<void> booted_;
  std::shared_ptr<std::atomic<bool>> bootFailed_;  // of the current boot
};

}  // namespace kalvex::ml

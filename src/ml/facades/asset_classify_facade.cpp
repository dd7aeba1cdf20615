/*
 * Holds the code-or-text and language classifiers and gives them one combined boot future and a
 * lock per model. fromBundle starts the four file reads, builds each model from them, and hands
 * each model readers it can call again for a later boot. booted() joins both models' boot futures
 * in one deferred future, which is replaced after a failure. isCode and classifyLanguage each lock
 * their own mutex, so the two models can run at the same time but each takes one text at a time.
 */
#include "ml/facades/asset_classify_facade.h"

#include <exception>

#include "ml/models/lang_classifier_contextual_prior.h"

namespace kalvex::ml {

AssetClassifyFacade::AssetClassifyFacade(std::unique_ptr<IsCode> isCodeClassifier,
                                         std::unique_ptr<LangClassifier> langClassifier)
    : isCodeClassifier_(std::move(isCodeClassifier)), langClassifier_(std::move(langClassifier)) {}

std::unique_ptr<AssetClassifyFacade> AssetClassifyFacade::fromBundle(const std::filesystem::path& bundle) {
  // Each source is a reader bound to one file's path. Calling it starts a read, and the uncalled
  // copy passed to reloadFrom lets a later boot read the file again.
  auto source = [&](std::string_view asset) {
    return [path = (bundle / asset).string()] { return readFileBytesAsync(path); };
  };
  auto isCode = std::make_unique<IsCode>(source(kCodeVsTextModelAsset)(), source(kCodeVsTextVocabularyAsset)(),
                                         IsCode::kTokenLimit);
  isCode->reloadFrom(source(kCodeVsTextModelAsset), source(kCodeVsTextVocabularyAsset));
  auto language = std::make_unique<LangClassifier>(source(kLanguageModelAsset)(), source(kLanguageVocabularyAsset)(),
                                                   LangClassifier::kTokenLimit);
  language->reloadFrom(source(kLanguageModelAsset), source(kLanguageVocabularyAsset));
  return std::make_unique<AssetClassifyFacade>(std::move(isCode), std::move(language));
}

std::shared_future<void> AssetClassifyFacade::booted() {
  std::lock_guard lock(bootMutex_);
  // booted_ and bootFailed_ are set together below, so a valid future always has its flag. The
  // flag is set only once some waiter has run the failing boot.
  if (booted_.valid() && !*bootFailed_) return booted_;
  // Asked again after a failure: each model boots again if it can read its files again.
  auto models = std::vector<std::shared_future<void>>{isCodeClassifier_->booted(), langClassifier_->booted()};
  auto failed = std::make_shared<std::atomic<bool>>(false);
  bootFailed_ = failed;
  // Deferred, so nothing runs until the first get or wait. It then waits on both models in turn,
  // even after one fails, and keeps the first error.
  booted_ = std::async(std::launch::deferred,
                       [models, failed] {
                         std::exception_ptr first;
                         for (const auto& model : models) {
                           try {
                             model.get();
                           } catch (...) {
                             if (!first) first = std::current_exception();
                           }
                         }
                         if (!first) return;
                         *failed = true;
                         std::rethrow_exception(first);
                       })
                .share();
  return booted_;
}

core::IsCodeReturnable AssetClassifyFacade::isCode(std::string_view text) {
  std::lock_guard lock(isCodeMutex_);
  return isCodeClassifier_->classify(text);
}

core::LanguageClassifierReturnable AssetClassifyFacade::classifyLanguage(std::string_view text) {
  std::lock_guard lock(langMutex_);
  return langClassifier_->classify(text);
}

core::LanguageClassifierPriorReturnable AssetClassifyFacade::classifyLanguageWithPrior(
    const core::LanguageClassifierReturnable& result, const std::vector<std::string>& context,
    const std::optional<std::string>& prior) {
  // Takes no lock, because it only combines an earlier result with the context and prior and uses
  // neither model.
  return langClassifierContextualPrior(result, prior, context);
}

}  // namespace kalvex::ml

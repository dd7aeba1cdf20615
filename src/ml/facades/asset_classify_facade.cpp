#include "ml/facades/asset_classify_facade.h"

#include <exception>

#include "ml/models/lang_classifier_contextual_prior.h"

namespace kalvex::ml {

AssetClassifyFacade::AssetClassifyFacade(std::unique_ptr<IsCode> isCodeClassifier,
                                         std::unique_ptr<LangClassifier> langClassifier)
    : isCodeClassifier_(std::move(isCodeClassifier)), langClassifier_(std::move(langClassifier)) {}

std::unique_ptr<AssetClassifyFacade> AssetClassifyFacade::fromBundle(const std::filesystem::path& bundle) {
  auto read = [&](std::string_view asset) { return readFileBytesAsync((bundle / asset).string()); };
  return std::make_unique<AssetClassifyFacade>(
      std::make_unique<IsCode>(read(kCodeVsTextModelAsset), read(kCodeVsTextVocabularyAsset), IsCode::kTokenLimit),
      std::make_unique<LangClassifier>(read(kLanguageModelAsset), read(kLanguageVocabularyAsset),
                                       LangClassifier::kTokenLimit));
}

std::shared_future<void> AssetClassifyFacade::booted() {
  std::call_once(bootedOnce_, [this] {
    auto models = std::vector<std::shared_future<void>>{isCodeClassifier_->booted(), langClassifier_->booted()};
    booted_ = std::async(std::launch::deferred,
                         [models] {
                           std::exception_ptr first;
                           for (const auto& model : models) {
                             try {
                               model.get();
                             } catch (...) {
                               if (!first) first = std::current_exception();
                             }
                           }
                           if (first) std::rethrow_exception(first);
                         })
                  .share();
  });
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
  return langClassifierContextualPrior(result, prior, context);
}

}  // namespace kalvex::ml

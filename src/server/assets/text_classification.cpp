// Classification of new text: code or text, then for code the language, ranked with the user's
// most saved languages and the previous language; each model decision goes to the warehouse.
#include "core/model/ordered_metrics.h"
#include "database/uuid.h"
#include "server/assets/assets_internal_server.h"
#include "server/assets/language_names.h"

namespace kalvex::server {

namespace {

using Generic = core::ClassificationGenericEnum;

constexpr const char* kCodeOrTextModel = "t02-v01-i01";
constexpr const char* kLanguageModel = "t01-v02-i01";
// Texts up to this size are classified on the loop when the inference worker has nothing to do.
constexpr size_t kClassifiedOnTheLoopBytes = 4096;

record::OrderedMap<record::Number> predictionOf(const core::LanguageClassifierDistribution& distribution) {
  record::OrderedMap<record::Number> out;
  const Json map = record::toJson(distribution);
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->is_number()) out.set(it.key(), record::Number(it->get<double>()));
  }
  return out;
}

}  // namespace

Task<MLClassificationReturnable> AssetsInternalServer::classify(std::shared_ptr<const std::string> content,
                                                                std::string applicationName,
                                                                std::string assetId, core::Analysis analysis) {
  // Both models run on the inference worker, the language model only for code: the loop stays
  // free for other requests meanwhile. The warehouse rows still go in the models' order.
  struct Decisions {
    core::IsCodeReturnable isCode;
    std::optional<core::LanguageClassifierReturnable> language;
  };
  auto decide = [&models = classification_, content] {
    Decisions out{.isCode = models.isCode(*content), .language = std::nullopt};
    if (*out.isCode.isCode) out.language = models.classifyLanguage(*content);
    return out;
  };
  std::optional<Decisions> decided;
  if (content->size() <= kClassifiedOnTheLoopBytes && inference_.idle()) {
    // A short text costs the models less than handing it to the worker and back, which on a
    // busy machine waits for the scheduler twice.
    decided = decide();
  } else {
    LoopFuture<Decisions> later = inference_.run(decide);
    decided = co_await later.get();
  }
  const Decisions& decisions = *decided;
  const core::IsCodeReturnable& isCode = decisions.isCode;
  // Arguments are built before each co_await: GCC 12 mishandles class temporaries inside it.
  std::string rowAsset = assetId, model = kCodeOrTextModel, decision = *isCode.isCode ? "code" : "text",
              context = applicationName;
  co_await monitoring_->writeCodeClassification(std::move(rowAsset), std::move(model), std::move(decision),
                                                isCode.probability->asDouble(), std::move(context));
  if (!*isCode.isCode) {
    MLClassificationReturnable text{
        .ext = core::Ext::text,
        .name = "Text Snippet",
        .description = "A bit of text",
        .classification = core::Classification{.generic = Generic::TEXT, .specific = core::ClassificationSpecificEnum::text},
        .analysis = core::CodeAnalysis{.type = Generic::TEXT, .id = database::randomUuidV4(), .analysis = *analysis.id}};
    co_return text;
  }
  const core::LanguageClassifierReturnable& language = *decisions.language;

  // The ordered metrics only sharpen the prior: their failure never fails the classification.
  std::vector<std::string> ordered;
  try {
    ordered = orderedLanguages_();
  } catch (const std::exception&) {
    ordered.clear();
  }
  const core::LanguageClassifierPriorReturnable prior =
      classification_.classifyLanguageWithPrior(language, ordered, assetsFacade_.previousLanguage());

  const std::string& display = *language.language;
  const core::Ext ext = convertStringToExt(display);
  const Json distribution = record::toJson(*language.distribution);
  const auto found = distribution.find(std::string(record::wireOf(ext)));
  if (found == distribution.end() || !found->is_number()) {
    throw std::runtime_error("The language distribution has no probability for " + std::string(record::wireOf(ext)));
  }
  std::string languageAsset = assetId, languageModel = kLanguageModel, languageName = display,
              languageContext = applicationName;
  std::optional<std::string> text = distributionText(*language.distribution);
  co_await monitoring_->writeCodeClassification(std::move(languageAsset), std::move(languageModel),
                                                std::move(languageName), found->get<double>(),
                                                std::move(languageContext), std::move(text));
  MLClassificationReturnable code{
      .ext = ext,
      .name = display + " Snippet",
      .description = "A bit of " + display + " code",
      .classification = core::Classification{.generic = Generic::CODE,
                                             .specific = convertStringToSpecificClassification(display)},
      .analysis = core::CodeAnalysis{.language = display,
                                     .type = Generic::CODE,
                                     .prediction = predictionOf(*language.distribution),
                                     .top5Colors = *prior.top5Colours,
                                     .top5Sorted = *prior.top5SortedDesc,
                                     .id = database::randomUuidV4(),
                                     .analysis = *analysis.id}};
  co_return code;
}

}  // namespace kalvex::server

// The classification facade as the store's upgrade sees it: wait for the models, then name the
// language of stored code.
#pragma once

#include "database/classifier.h"
#include "ml/facades/asset_classify_facade.h"

namespace kalvex::service {

class StoreLanguageClassifier : public database::LanguageClassifier {
 public:
  explicit StoreLanguageClassifier(ml::AssetClassifyFacade& facade) : facade_(facade) {}

  void waitUntilBooted() override { facade_.booted().get(); }
  database::LanguageGuess classifyLanguage(const std::string& text) override;

 private:
  ml::AssetClassifyFacade& facade_;
};

}  // namespace kalvex::service

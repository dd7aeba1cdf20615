// The classification facade: one boot for both models, loaded once, failing with a model's error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "ml/everyday_snippets.h"
#include "ml/facades/asset_classify_facade.h"
#include "ml/ml_errors.h"
#include "ml/ml_test_models.h"
#include "ml/models/language_labels.h"
#include "server/support/deadline.h"

namespace kalvex::ml {
namespace {

using testing::meanOfRowsModel;
using testing::ready;

// A byte future whose reads are counted.
BytesFuture counted(std::vector<std::uint8_t> bytes, std::atomic<int>& reads) {
  return std::async(std::launch::deferred, [bytes, &reads] {
           ++reads;
           return bytes;
         })
      .share();
}

TEST(AssetClassifyFacade, BootsOnceAndClassifiesWithTheBundle) {
  auto facade = AssetClassifyFacade::fromBundle(KALVEX_SOURCE_DIR);
  EXPECT_THROW(facade->isCode("x = 1"), StateError);
  server::testing::waitWithin(facade->booted(), "The models' boot");
  server::testing::waitWithin(facade->booted(), "The models' boot");
  const std::string python =
      "import os\n\ndef list_files(folder):\n    for name in sorted(os.listdir(folder)):\n"
      "        if name.endswith('.txt'):\n            print(name)\n";
  auto code = facade->isCode(python);
  EXPECT_TRUE(*code.isCode);
  auto language = facade->classifyLanguage(python);
  EXPECT_EQ(*language.language, "Python");
  auto prior = facade->classifyLanguageWithPrior(language, {"py"}, std::string("js"));
  EXPECT_EQ(prior.top5SortedDesc->front(), "py");
  EXPECT_EQ(prior.top5SortedDesc->size(), 5u);
  EXPECT_FALSE(*facade->isCode("See you at the station tomorrow morning.").isCode);
  EXPECT_FALSE(*facade->isCode("x").isCode);
}

// A new text is judged code or text first, and only code is given a language: an everyday
// one-liner judged text is saved as a "Text Snippet", however well the language model knows it.
// The cases the shipped models miss are listed beside the tables, and held to less: one judged
// text must still be named right once it is judged code, and one named wrong must keep its
// language among the first three the user is offered.
TEST(AssetClassifyFacade, NamesEverydaySnippetsAsANewAssetIsNamed) {
  auto facade = AssetClassifyFacade::fromBundle(KALVEX_SOURCE_DIR);
  server::testing::waitWithin(facade->booted(), "The models' boot");
  for (const auto* list : {&testing::everydaySnippets(), &testing::ambiguousEverydaySnippets()}) {
    for (const auto& c : *list) {
      if (!testing::judgedTextByTheCodeModel(c.code)) {
        auto code = facade->isCode(c.code);
        EXPECT_TRUE(*code.isCode) << c.code << " p=" << code.probability->asDouble();
      }
      auto language = facade->classifyLanguage(c.code);
      if (!testing::namedWrongByTheLanguageModel(c.code)) {
        EXPECT_EQ(*language.language, convertExtToString(c.label)) << c.code;
        continue;
      }
      auto offered = *facade->classifyLanguageWithPrior(language, {}, std::nullopt).top5SortedDesc;
      offered.resize(std::min<std::size_t>(offered.size(), 3));
      EXPECT_THAT(offered, ::testing::Contains(c.label)) << c.code;
    }
  }
}

TEST(AssetClassifyFacade, ReadingBootedTwiceLoadsEachModelOnce) {
  std::atomic<int> reads{0};
  auto model = meanOfRowsModel({{0.5f}});
  std::vector<std::uint8_t> vocabulary{'{', '}'};
  auto wide = meanOfRowsModel({std::vector<float>(30, 0.0f)});
  AssetClassifyFacade facade(std::make_unique<IsCode>(counted(model, reads), counted(vocabulary, reads)),
                             std::make_unique<LangClassifier>(counted(wide, reads), counted(vocabulary, reads)));
  EXPECT_EQ(reads, 0);
  auto first = facade.booted();
  auto second = facade.booted();
  second.get();
  first.get();
  EXPECT_EQ(reads, 4);
}

TEST(AssetClassifyFacade, OneFailedModelFailsTheBootEveryTime) {
  auto broken = std::vector<std::uint8_t>{1, 2, 3};
  AssetClassifyFacade facade(std::make_unique<IsCode>(ready(meanOfRowsModel({{0.5f}, {0.5f}})), ready(std::string("{}"))),
                             std::make_unique<LangClassifier>(ready(broken), ready(std::string("{}"))));
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      server::testing::waitWithin(facade.booted(), "The models' boot");
      FAIL() << "booted";
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), "Unable to create model from buffer");
    }
  }
  EXPECT_FALSE(*facade.isCode("let x = 1;").isCode);  // the model that loaded still answers
}

TEST(AssetClassifyFacade, AModelFileThatWasUnreadableIsReadAgainOnTheNextBoot) {
  namespace fs = std::filesystem;
  const fs::path bundle = fs::temp_directory_path() / ("kalvex-bundle-" + std::to_string(::getpid()));
  fs::create_directories(bundle / "assets");
  for (auto asset : {kCodeVsTextModelAsset, kCodeVsTextVocabularyAsset, kLanguageModelAsset, kLanguageVocabularyAsset}) {
    fs::copy_file(fs::path(KALVEX_SOURCE_DIR) / asset, bundle / asset, fs::copy_options::overwrite_existing);
  }
  // As while an update replaces the file: gone for a moment.
  const fs::path language = bundle / kLanguageModelAsset;
  fs::rename(language, bundle / "moved-away");
  auto facade = AssetClassifyFacade::fromBundle(bundle);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(server::testing::waitWithin(facade->booted(), "The models' boot"), Exception) << attempt;
  }
  fs::rename(bundle / "moved-away", language);
  server::testing::waitWithin(facade->booted(), "The models' boot");
  EXPECT_EQ(*facade->classifyLanguage("def main():\n    print('hello')\n").language, "Python");
  fs::remove_all(bundle);
}

TEST(AssetClassifyFacade, MissingAssetFailsTheBoot) {
  auto facade = AssetClassifyFacade::fromBundle("/nonexistent-bundle");
  EXPECT_THROW(server::testing::waitWithin(facade->booted(), "The models' boot"), Exception);
}

}  // namespace
}  // namespace kalvex::ml

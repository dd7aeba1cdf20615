// The language classifier: best index, display names, rounding, and the trained model.
#include <gtest/gtest.h>

#include "ml/everyday_snippets.h"
#include "ml/ml_errors.h"
#include "ml/ml_test_models.h"
#include "ml/models/lang_classifier.h"
#include "ml/models/language_labels.h"
#include "server/support/deadline.h"

namespace kalvex::ml {
namespace {

using testing::meanOfRowsModel;
using testing::ready;

// Ties keep the earlier index: {0.4, 0.1, 0.4} gives 0. All-zero scores give 0 as well.
TEST(LangClassifierParts, MaxIndexTakesTheFirstStrictlyLargest) {
  EXPECT_EQ(LangClassifier::getMaxIdx({0.1, 0.7, 0.2}), 1u);
  EXPECT_EQ(LangClassifier::getMaxIdx({0.4, 0.1, 0.4}), 0u);
  EXPECT_EQ(LangClassifier::getMaxIdx({0.0, 0.0}), 0u);
  EXPECT_EQ(LangClassifier::getMaxIdx({-1.0, -0.5}), 0u);
}

TEST(LangClassifierParts, DisplayNames) {
  struct Case {
    const char* label;
    const char* name;
  };
  // The lookup is exact and case-sensitive: "cc" names C# and "m" names ObjectiveC, and "Py",
  // which is not in the table, comes back as "js".
  for (const auto& c : std::vector<Case>{{"scala", "Scala"}, {"bat", "BatchFile"}, {"m", "ObjectiveC"}, {"cc", "C#"},
                                         {"cpp", "C++"}, {"tex", "TEX"}, {"txt", "Text"}, {"Py", "js"}, {"", "js"}}) {
    EXPECT_EQ(convertExtToString(c.label), c.name) << c.label;
  }
}

// Rounding is at the tenth decimal place: 0.123456789012 becomes 0.1234567890, and 4e-11 is under
// half a unit there, so it becomes 0.
TEST(LangClassifierParts, RoundsToTenPlaces) {
  EXPECT_DOUBLE_EQ(roundTo10Places(0.123456789012), 0.123456789);
  EXPECT_DOUBLE_EQ(roundTo10Places(0.00000000004), 0.0);
  EXPECT_DOUBLE_EQ(roundTo10Places(1.0), 1.0);
}

// Every n-gram maps to one row, so the scores are that row.
LangClassifier rowModel(const std::vector<float>& scores) {
  // Row 0 is zeros and row 1 holds the scores. With an empty vocabulary every n-gram picks row 1,
  // so the mean is exactly `scores`, one column per label across the 30 labels.
  std::vector<float> zeros(30, 0.0f);
  return LangClassifier(ready(meanOfRowsModel({zeros, scores})), ready(std::string("{}")));
}

TEST(LangClassifierRules, DistributionHoldsEveryLabelRounded) {
  std::vector<float> scores(30, 0.0f);
  scores[20] = 0.75f;  // py
  scores[12] = 0.25f;  // js
  auto model = rowModel(scores);
  server::testing::waitWithin(model.booted(), "The models' boot");
  auto result = model.classify("print(1)");
  EXPECT_EQ(*result.language, "Python");
  // The distribution keeps all 30 labels in label order, bat first, and keeps zero scores.
  auto json = record::toJson(*result.distribution);
  EXPECT_EQ(json.size(), 30u);
  EXPECT_EQ(json.begin().key(), "bat");
  EXPECT_DOUBLE_EQ(json["py"].get<double>(), 0.75);
  EXPECT_DOUBLE_EQ(json["c"].get<double>(), 0.0);
}

// With no score above zero, the best index stays 0, which is bat, shown as BatchFile.
TEST(LangClassifierRules, AllZeroScoresGiveTheFirstLabel) {
  auto model = rowModel(std::vector<float>(30, 0.0f));
  server::testing::waitWithin(model.booted(), "The models' boot");
  EXPECT_EQ(*model.classify("anything").language, "BatchFile");
}

TEST(LangClassifierRules, OneCharacterHasNoNGram) {
  auto model = rowModel(std::vector<float>(30, 0.0f));
  server::testing::waitWithin(model.booted(), "The models' boot");
  // " x " holds one non-space character and no n-gram. The model gets an empty input, and classify
  // throws this ArgumentError instead of giving an answer.
  try {
    model.classify(" x ");
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Array lengths cannot be 0.");
  }
}

class TrainedLangClassifier : public ::testing::Test {
 protected:
  // The trained model is read and booted once for the whole suite, since every test only
  // classifies with it. TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    std::string assets = std::string(KALVEX_SOURCE_DIR) + "/assets/";
    model = new LangClassifier(readFileBytesAsync(assets + "lang_classifier.tflite"),
                               readFileBytesAsync(assets + "lang_classifier_vocab.json"));
    server::testing::waitWithin(model->booted(), "The models' boot");
  }
  static void TearDownTestSuite() { delete model; }
  static LangClassifier* model;
};
LangClassifier* TrainedLangClassifier::model = nullptr;

TEST_F(TrainedLangClassifier, NamesClearExamples) {
  struct Case {
    const char* code;
    const char* language;
  };
  for (const auto& c : std::vector<Case>{
           {"import os\n\ndef list_files(folder):\n    for name in sorted(os.listdir(folder)):\n        if name.endswith('.txt'):\n            print(name)\n",
            "Python"},
           {"package main\n\nimport \"fmt\"\n\nfunc main() {\n\tnames := []string{\"a\", \"b\"}\n\tfor i, n := range names {\n\t\tfmt.Println(i, n)\n\t}\n}\n",
            "Go"},
           {"fn main() {\n    let mut total: u64 = 0;\n    for n in 1..=10 {\n        total += n;\n    }\n    println!(\"{}\", total);\n}\n",
            "Rust"},
           {"SELECT id, email FROM users WHERE created_at > NOW() - INTERVAL '7 days' ORDER BY id;\n", "SQL"},
           {"#include <stdio.h>\n\nint main(void)\n{\n    printf(\"%d\\n\", 42);\n    return 0;\n}\n", "C"},
           {"public class Hello {\n    public static void main(String[] args) {\n        System.out.println(\"Hello\");\n    }\n}\n",
            "Java"},
       }) {
    auto result = model->classify(c.code);
    EXPECT_EQ(*result.language, c.language) << c.code;
  }
}

// Snippets listed as named wrong by the trained model are skipped here. The facade test holds
// those to the top-three rule instead.
void expectNamed(LangClassifier& model, const std::vector<testing::EverydaySnippet>& cases) {
  for (const auto& c : cases) {
    if (testing::namedWrongByTheLanguageModel(c.code)) continue;
    EXPECT_EQ(*model.classify(c.code).language, convertExtToString(c.label)) << c.code;
  }
}

TEST_F(TrainedLangClassifier, NamesEverydayShortSnippets) { expectNamed(*model, testing::everydaySnippets()); }

TEST_F(TrainedLangClassifier, NamesAmbiguousEverydaySnippets) { expectNamed(*model, testing::ambiguousEverydaySnippets()); }

}  // namespace
}  // namespace kalvex::ml

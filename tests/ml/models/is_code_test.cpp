// The code-or-text classifier: chunking, the decision rules (with a model whose answer per n-gram
// is chosen by the test), and the trained model on clear examples.
#include <gtest/gtest.h>

#include <vector>

#include "ml/ml_errors.h"
#include "ml/ml_test_models.h"
#include "ml/models/is_code.h"
#include "server/support/deadline.h"

namespace kalvex::ml {
namespace {

using testing::meanOfRowsModel;
using testing::ready;

std::vector<std::size_t> chunkLengths(const std::u16string& text) {
  std::vector<std::size_t> lengths;
  for (const auto& chunk : IsCode::chunkString(text)) lengths.push_back(chunk.size());
  return lengths;
}

TEST(IsCodeChunks, Table) {
  using L = std::vector<std::size_t>;
  EXPECT_EQ(chunkLengths(std::u16string(250, u'a')), (L{100, 100, 50}));
  EXPECT_EQ(chunkLengths(std::u16string(219, u'a')), (L{100, 100}));
  EXPECT_EQ(chunkLengths(std::u16string(220, u'a')), (L{100, 100, 20}));
  EXPECT_EQ(chunkLengths(std::u16string(15, u'a')), (L{15}));
  EXPECT_EQ(chunkLengths(std::u16string(101, u'a')), (L{100}));  // the 1-unit tail is dropped
  // A blank chunk is skipped: it is neither kept nor counted when the short last chunk is judged.
  EXPECT_EQ(chunkLengths(std::u16string(100, u'a') + std::u16string(100, u' ') + std::u16string(30, u'b')), (L{100, 30}));
  EXPECT_EQ(chunkLengths(std::u16string(100, u'a') + std::u16string(100, u' ') + std::u16string(10, u'b')), (L{100}));
  EXPECT_EQ(chunkLengths(std::u16string(100, u' ') + std::u16string(10, u'b')), (L{10}));
  EXPECT_EQ(chunkLengths(u"   "), L{});
}

// Token ids: 1 unknown, 2 for "a" n-grams, 3 for "b" n-grams, 9 for "c" n-grams (beyond the
// table, so a run over them fails). The output is the probability of text.
class IsCodeRules : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string vocabulary = R"({"a a": 2, "a a a": 2, "b b": 3, "b b b": 3, "c c": 9, "c c c": 9})";
    model = std::make_unique<IsCode>(ready(meanOfRowsModel({{1.0f}, {0.8f}, {0.3f}, {0.5f}})), ready(vocabulary));
    server::testing::waitWithin(model->booted(), "The models' boot");
  }
  std::unique_ptr<IsCode> model;
};

TEST_F(IsCodeRules, FirstCodeChunkAnswersWithoutRunningTheRest) {
  auto result = model->classify(std::string(100, 'a') + std::string(100, 'c'));
  EXPECT_TRUE(*result.isCode);
  EXPECT_NEAR(result.probability->asDouble(), 0.7, 1e-6);
  EXPECT_THROW(model->classify(std::string(100, 'b') + std::string(100, 'c')), StateError);
}

TEST_F(IsCodeRules, HalfIsNotCodeAndTheLastChunkDecidesTheProbability) {
  auto half = model->classify(std::string(100, 'b'));
  EXPECT_FALSE(*half.isCode);
  EXPECT_DOUBLE_EQ(half.probability->asDouble(), 0.5);
  auto last = model->classify(std::string(100, 'b') + std::string(100, 'x'));
  EXPECT_FALSE(*last.isCode);
  EXPECT_NEAR(last.probability->asDouble(), 0.2, 1e-6);
  EXPECT_FALSE(last.probability->isInteger());
}

// The chunks after the first are judged together; the answer stays that of a run per chunk: the
// first code chunk wins, the last chunk gives the probability of a text, and a run that fails on a
// later chunk (id 9 is beyond the table) does not hide an earlier code chunk.
TEST_F(IsCodeRules, ChunksJudgedTogetherAnswerAsOneByOne) {
  struct Case {
    std::string text;
    bool isCode;
    double probability;
  };
  auto chunks = [](std::string letters) {
    std::string text;
    for (char c : letters) text += c == 's' ? std::string(50, 'a') : std::string(100, c);
    return text;
  };
  for (const auto& c : std::vector<Case>{
           {chunks("bxab"), true, 0.7},   // code in the middle of the batch
           {chunks("bbbx"), false, 0.2},  // prose to the end: the last chunk's probability
           {chunks("bbxs"), true, 0.7},   // the short last chunk runs on its own and is code
           {chunks("bxac"), true, 0.7},   // the batch fails on "c": judged again one by one
       }) {
    auto result = model->classify(c.text);
    EXPECT_EQ(*result.isCode, c.isCode) << c.text.size();
    EXPECT_NEAR(result.probability->asDouble(), c.probability, 1e-6) << c.text.size();
  }
  EXPECT_THROW(model->classify(chunks("bxcb")), StateError);
  // More chunks than one run takes: the answer past a batch's end is still the first code chunk,
  // or the last chunk's probability.
  EXPECT_TRUE(*model->classify(chunks(std::string(600, 'b') + "a" + "b")).isCode);
  auto prose = model->classify(chunks(std::string(600, 'b') + "x"));
  EXPECT_FALSE(*prose.isCode);
  EXPECT_NEAR(prose.probability->asDouble(), 0.2, 1e-6);
}

TEST_F(IsCodeRules, NothingToJudgeIsNotCodeWithIntegerZero) {
  for (std::string text : {"", "  \n \n\t", "x", " y \n", "\n\nz\n"}) {
    auto result = model->classify(text);
    EXPECT_FALSE(*result.isCode) << text;
    EXPECT_TRUE(result.probability->isInteger()) << text;
    EXPECT_EQ(result.probability->asInteger(), 0) << text;
  }
}

TEST(IsCodeBoot, ClassifyingBeforeTheBootFails) {
  IsCode model(ready(meanOfRowsModel({{0.5f}})), ready(std::string("{}")));
  EXPECT_THROW(model.classify("some text"), StateError);
}

// The trained model from the assets.
class TrainedIsCode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string assets = std::string(KALVEX_SOURCE_DIR) + "/assets/";
    model = new IsCode(readFileBytesAsync(assets + "code_vs_text.tflite"), readFileBytesAsync(assets + "code_vs_text_vocab.json"));
    server::testing::waitWithin(model->booted(), "The models' boot");
  }
  static void TearDownTestSuite() { delete model; }
  static IsCode* model;
};
IsCode* TrainedIsCode::model = nullptr;

TEST_F(TrainedIsCode, CodeIsCode) {
  for (std::string code : {
           "def greet(name):\n    return f\"Hello, {name}!\"\n\nprint(greet('world'))\n",
           "for (int i = 0; i < n; ++i) {\n  total += values[i];\n}\n",
           "const users = await db.query('SELECT * FROM users WHERE id = $1', [id]);",
           "SELECT name, COUNT(*) FROM orders GROUP BY name HAVING COUNT(*) > 2;",
           "<div class=\"card\"><h2>{{ title }}</h2><p>{{ body }}</p></div>",
       }) {
    auto result = model->classify(code);
    EXPECT_TRUE(*result.isCode) << code << " p=" << result.probability->asDouble();
  }
}

TEST_F(TrainedIsCode, ProseIsText) {
  for (std::string text : {
           "I will be late for dinner tonight because the bus broke down near the bridge.",
           "Thanks for your help with the move last weekend, we could not have done it without you.",
           "The museum is open every day except Monday, and entry is free on the first Sunday of the month.",
           "Remember to bring your passport and a warm coat for the trip.",
       }) {
    auto result = model->classify(text);
    EXPECT_FALSE(*result.isCode) << text << " p=" << result.probability->asDouble();
  }
}

// Notes kept in Markdown with their marks are saved as Markdown, so they go on to the language
// model; the same notes without marks, and a plain list of errands in sentences, stay text.
TEST_F(TrainedIsCode, MarkedUpMarkdownIsCodeAndItsPlainProseIsText) {
  struct Case {
    const char* text;
    bool code;
  };
  for (const auto& c : std::vector<Case>{
           {"## Setup\n\n1. Clone the repository.\n2. Run `make build`.\n3. Open [the guide](docs/guide.md).\n", true},
           {"| Option | Default |\n|--------|---------|\n| `port` | 8080    |\n| `host` | 0.0.0.0 |\n", true},
           {"# Release notes\n\n- **Fixed** the crash on start\n- Faster search, see [#12](https://example.com/12)\n", true},
           {"```bash\nnpm install\nnpm test\n```\n", true},
           {"Setup: clone the repository, then run the build, then open the guide in the docs folder.\n", false},
           {"The release fixes the crash on start and makes the search faster. Thanks to everyone who reported it.\n", false},
       }) {
    auto result = model->classify(c.text);
    EXPECT_EQ(*result.isCode, c.code) << c.text << " p=" << result.probability->asDouble();
  }
}

}  // namespace
}  // namespace kalvex::ml

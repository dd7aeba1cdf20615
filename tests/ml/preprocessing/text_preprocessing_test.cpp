// Normalization, character n-grams, token rows and vocabulary files.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "ml/preprocessing/text_normalization.h"
#include "ml/tokenizers/char_ngram.h"

namespace kalvex::ml {
namespace {

using Grams = std::vector<std::string>;

TEST(RemoveWhitespaceAndLower, Table) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"  Foo\r\nBAR  ", "foo bar"},
           {"a\n\nb", "a  b"},
           {"\n", " "},
           {"", ""},
           {"\t Ünïcode\xC2\xA0ÀÉ \xE2\x80\x83", "ünïcode\xC2\xA0" "àé"},  // NBSP inside stays, EM SPACE trims
           {"\xE3\x80\x80x\xEF\xBB\xBF", "x"},                            // ideographic space and BOM trim
           {"ΣΑΣ", "σας"},                                               // final sigma by the full mapping
           {"a\rb", "a\rb"},                                             // a lone carriage return is no line break
       }) {
    EXPECT_EQ(removeWhitespaceAndLower(c.in), c.out) << c.in;
  }
}

TEST(RemoveWhitespaceAndLower, CountsUtf16Units) {
  std::u16string text = toUtf16("\xF0\x9F\x98\x80!");  // an emoji is two units
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(toUtf8(text.substr(0, 1)), "\xEF\xBF\xBD");  // half a pair becomes U+FFFD
  EXPECT_EQ(toUtf16("bad \xFF byte"), u"bad \uFFFD byte");
}

// Pieces joined are the normalized whole, also where a long line is cut: around a sigma (whose
// lower case depends on its neighbours), trailing blanks, malformed UTF-8 and empty lines.
TEST(NormalizedPieces, JoinedAreTheWhole) {
  const std::string run(70 * 1024, 'A');
  const std::string mixed = [] {
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) text += "Word" + std::to_string(i) + " \xCE\xA3\xCE\x91\xCE\xA3. ";
    return text;
  }();
  for (const std::string& text : std::vector<std::string>{
           "", "\n", "  Foo\r\nBAR  \n\n", "a\n\nb",
           run, run + "\xCE\xA3" + run, "  \t" + run + "Z" + run + " \xE2\x80\x83 \n" + run + "\n",
           mixed, mixed + "\xFF\xFE" + run + "\xCE\xA3 ", std::string(200 * 1024, ' ') + "x",
       }) {
    NormalizedPieces pieces(text);
    std::u16string joined;
    int count = 0;
    while (pieces.next(joined)) ++count;
    EXPECT_TRUE(joined == removeWhitespaceAndLower(toUtf16(text))) << text.size();
    if (text.size() > 200 * 1024 && text.find('\n') == std::string::npos && text[0] != ' ') {
      EXPECT_GT(count, 2);
    }
    EXPECT_TRUE(normalizedPrefix(text, 514) == removeWhitespaceAndLower(toUtf16(text)).substr(0, 514));
  }
}

TEST(CharNGram, Table) {
  EXPECT_EQ(charNGram(std::string_view("Ab"), 2, 128), (Grams{"a b"}));
  EXPECT_EQ(charNGram(std::string_view("abcd"), 3, 1), (Grams{"a b c"}));
  EXPECT_EQ(charNGram(std::string_view("a b"), 2, 128), (Grams{"a  ", "  b"}));
  EXPECT_EQ(charNGram(std::string_view("x"), 2, 128), Grams{});
  EXPECT_EQ(charNGram(std::string_view("  Ab \t"), 2, 128), charNGram(std::string_view("ab"), 2, 128));
  EXPECT_EQ(charNGram(std::string_view("Ab\n"), 2, 128), (Grams{"a b", "b  "}));  // the empty line adds a blank
}

TEST(CharNGram, BigramsThenTrigramsUnderTheLimit) {
  auto count = [](std::size_t length, int limit) {
    auto grams = bigramsThenTrigrams(std::u16string(length, u'x'), limit);
    std::size_t bigrams = 0;
    for (const auto& g : grams) bigrams += g.size() == 3;
    return std::pair{bigrams, grams.size() - bigrams};
  };
  EXPECT_EQ(count(511, 512), (std::pair<std::size_t, std::size_t>{510, 2}));
  EXPECT_EQ(count(512, 512), (std::pair<std::size_t, std::size_t>{511, 0}));
  EXPECT_EQ(count(600, 512), (std::pair<std::size_t, std::size_t>{512, 0}));
  EXPECT_EQ(count(100, 128), (std::pair<std::size_t, std::size_t>{99, 29}));
  EXPECT_EQ(count(1, 128), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(Vectorize, TokenIdsWithUnknownAsOne) {
  Vocabulary vocabulary = parseVocabulary(R"({"a b": 7, "b c": 3.5, "c d": "x"})");
  EXPECT_EQ(vectorize(vocabulary, {"a b", "zz"}), (TensorValue{{7.0, 1.0}}));
  EXPECT_EQ(vectorize(vocabulary, {}), (TensorValue{TensorValue::List{}}));
  EXPECT_THROW(vectorize(vocabulary, {"b c"}), TypeError);
  EXPECT_THROW(vectorize(vocabulary, {"c d"}), TypeError);
}

TEST(Vectorize, VocabularyFileMustBeUtf8JsonObject) {
  EXPECT_EQ(parseVocabulary("{}").size(), 0u);
  EXPECT_THROW(parseVocabulary("[1, 2]"), FormatError);
  EXPECT_THROW(parseVocabulary("{\"a\": "), FormatError);
  EXPECT_THROW(parseVocabulary("{\"\xC3\x28\": 2}"), FormatError);
  EXPECT_THROW(parseVocabulary("5"), FormatError);
  EXPECT_THROW(parseVocabulary(""), FormatError);
  EXPECT_THROW(parseVocabulary(std::string("{\"a\": 1}\0{", 10)), FormatError);
}

TEST(Vectorize, VocabularyEntriesOfOtherKindsHaveNoId) {
  // Lists and objects as values are no ids (what they hold is no entry); a repeated key keeps its
  // last value.
  Vocabulary vocabulary = parseVocabulary(R"({"a b": [1, 2], "a b c": {"x y": 2}, "b c": 4, "b c": 5, "c d": 9007199254740993})");
  EXPECT_EQ(vocabulary.size(), 4u);
  EXPECT_EQ(vocabulary.at("a b"), std::nullopt);
  EXPECT_EQ(vocabulary.at("a b c"), std::nullopt);
  EXPECT_EQ(vocabulary.count("x y"), 0u);
  EXPECT_EQ(vocabulary.at("b c"), 5);
  EXPECT_EQ(vocabulary.at("c d"), 9007199254740993);
}

}  // namespace
}  // namespace kalvex::ml

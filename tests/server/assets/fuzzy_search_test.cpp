// The fuzzy search's hits, index and score exactly, on a few texts that share words: the answers
// of the asset search carry these scores, so a faster matching must give the very same ones.
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/assets/fuzzy_search.h"

namespace kalvex::server {
namespace {

const std::vector<std::string> kTexts = {
    "def helper():\n    return 'number 1'\n",
    "Notes from meeting number 12: the review moves",
    "nothing alike here",
    "NUMBER one, Number two",
    "",
    "helper helper helper number",
    "a very long pattern that is longer than thirty-two chars indeed",
    "numbr 1 nmber 11 number1",
};

struct Case {
  std::string query;
  std::vector<std::pair<size_t, double>> hits;
};

TEST(FuzzySearch, GivesTheHitsAndScoresTheSearchHasAlwaysGiven) {
  const std::vector<Case> cases = {
      {"number 1",
       {{7, 0.28226666666666667},
        {3, 0.4375},
        {1, 0.59003125000000001},
        {0, 0.64554999999999996},
        {5, 0.66749999999999998}}},
      {"helper", {{5, 0.1255}, {0, 0.42009999999999997}}},
      {"nu",
       {{3, 0.25074999999999997},
        {7, 0.30069999999999997},
        {5, 0.48012499999999997},
        {0, 0.53099999999999992},
        {1, 0.53256249999999994}}},
      {"ab cd", {}},
      {"",
       {{4, 0},
        {0, 0.001},
        {1, 0.001},
        {2, 0.001},
        {3, 0.001},
        {5, 0.001},
        {6, 0.001},
        {7, 0.001}}},
      // Longer than a pattern's bits: looked for as it is.
      {"a very long pattern that is longer than thirty-two chars",
       {{6, 0.67532272727272724}, {2, 0.97118333333333329}}},
      {"NUMBER",
       {{3, 0.2505},
        {7, 0.31676666666666664},
        {5, 0.55833333333333335},
        {0, 0.60933333333333328},
        {1, 0.61083333333333334}}},
  };
  const std::vector<std::string_view> texts(kTexts.begin(), kTexts.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::pair<size_t, double>> found;
    for (const FuzzyHit& hit : fuzzySearch(texts, c.query))
      found.emplace_back(hit.index, hit.score);
    EXPECT_EQ(found, c.hits);
  }
}

// A search query is read as it is typed: escapes and "+" decoded, a malformed escape kept as it
// stands rather than refusing the search.
TEST(QueryParameter, DecodesEscapesAndKeepsMalformedOnes) {
  const struct {
    std::string_view query;
    std::optional<std::string> value;
  } cases[] = {
      {"query=a%20b+c", "a b c"},
      {"limit=3&query=%7C", "|"},
      {"query=100%", "100%"},
      {"query=%zz", "%zz"},
      {"query=%4", "%4"},
      {"query=50%25+off", "50% off"},
      {"limit=3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(queryParameter(c.query, "query"), c.value);
  }
}

}  // namespace
}  // namespace kalvex::server

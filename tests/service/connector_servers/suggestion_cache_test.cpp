// The cache of save-suggestion candidates: promotion past 3.0, the neighbours dropped after a
// save, and its bound.
#include "service/connector_servers/suggestion_cache.h"

#include <gtest/gtest.h>

namespace kalvex::service {
namespace {

// A fingerprint with one subtree of the given root type (and the language's closing record).
std::vector<int32_t> fingerprint(int32_t root, int32_t language = 1000000) {
  return {1, 2, 101, 102, root, 1, 0, language, 1};
}

core::Seed seed() { return core::Seed{.asset = std::nullopt, .type = core::SeedTypeEnum::ASSET}; }

TEST(SuggestionCache, TheSameFragmentAdvisedAFourthTimeIsPromotedAndItsNeighboursLeaveAfterTheSave) {
  SuggestionCache cache;
  cache.add(seed(), fingerprint(200, 1000001));  // another language's fragment stays throughout
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(cache.add(seed(), fingerprint(200))) << "3.0 does not pass 3.0";
  const auto promoted = cache.add(seed(), fingerprint(200));
  ASSERT_TRUE(promoted);
  EXPECT_EQ(promoted->score, 4.0);
  EXPECT_EQ(promoted->vector, fingerprint(200));
  ASSERT_EQ(cache.size(), 4u) << "the promoted candidate is taken out at once";
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(cache.entries()[i].score, 4.0);

  cache.adjust(promoted->snippet);
  ASSERT_EQ(cache.size(), 1u) << "the copies of the saved fragment are dropped";
  EXPECT_EQ(cache.entries()[0].vector, fingerprint(200, 1000001));
  EXPECT_EQ(cache.entries()[0].score, 1.0) << "nothing alike, nothing lost";
}

TEST(SuggestionCache, AFullCacheDropsItsOldestWhenAddingAndTheTickLeavesItAlone) {
  SuggestionCache cache(2);
  for (int32_t root : {200, 300, 400}) cache.add(seed(), fingerprint(root));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.entries()[0].vector, fingerprint(300));
  EXPECT_EQ(cache.entries()[1].vector, fingerprint(400));
  EXPECT_FALSE(cache.tick());
  EXPECT_EQ(cache.size(), 2u);
}

TEST(SuggestionCache, AdjustingLowersTheKeptBySimilarityAndDropsTheNeighboursOfEachDroppedOne) {
  // a ~ b closely, b ~ c closely, a and c less so: saving a drops b, and b's drop then drops c.
  const std::vector<int32_t> a{1, 4, 101, 102, 103, 104, 200, 1, 0, 1000000, 1};
  const std::vector<int32_t> b{1, 4, 101, 102, 103, 105, 200, 1, 0, 1000000, 1};
  const std::vector<int32_t> far{1, 1, 109, 300, 1, 1, 108, 400, 1, 0, 1000000, 1};
  std::vector<CachedSuggestion> list;
  for (const auto* v : {&b, &far}) {
    list.push_back(CachedSuggestion{.score = 2.0, .seed = seed(), .vector = *v, .snippet = ::ml::buildSnippet(*v)});
  }
  const auto saved = ::ml::buildSnippet(a);
  ASSERT_GT(saved.compare(list[0].snippet), SuggestionCache::kNeighbourSimilarity);
  const double toFar = saved.compare(list[1].snippet);
  const double bToFar = list[0].snippet.compare(list[1].snippet);
  ASSERT_LE(toFar, SuggestionCache::kNeighbourSimilarity);
  const auto kept = SuggestionCache::adjustSimilarity(list, saved);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].vector, far);
  EXPECT_DOUBLE_EQ(kept[0].score, 2.0 - toFar - bToFar) << "lowered by the saved one and by the dropped one";
}

}  // namespace
}  // namespace kalvex::service

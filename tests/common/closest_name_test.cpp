#include "common/closest_name.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(ClosestName, SuggestsANameWithinTwoEditsOrSharingItsStart) {
  const std::vector<std::string> names{"keepAliveSeconds", "streamStallSeconds", "maxTagLength", "maxTagsPerAsset",
                                       "dbMode", "sentryDsn"};
  const struct {
    const char* name;
    std::optional<std::string> closest;
  } cases[] = {
      {"keepAliveSecond", "keepAliveSeconds"},     // one letter missing
      {"keepaliveseconds", "keepAliveSeconds"},    // letter case only
      {"streamStalSecond", "streamStallSeconds"},  // two letters missing
      {"sentryDsnn", "sentryDsn"},
      {"dbmod", "dbMode"},
      {"maxTags", "maxTagsPerAsset"},              // a start; fewer edits than to maxTagLength
      {"keepAliveSecondsMax", "keepAliveSeconds"}, // it starts with a name
      {"streamStallMinutes", std::nullopt},        // six edits, and neither starts with the other
      {"fooBar", std::nullopt},
      {"db", std::nullopt},                        // too short to share a start
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(closestName(c.name, names), c.closest) << c.name;
  EXPECT_EQ(closestName("anything", {}), std::nullopt);
}

}  // namespace
}  // namespace kalvex

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "analytics/model/local_api_client.h"
#include "analytics/model/registered_types.h"
#include "common/record_fixtures.h"

namespace kalvex::analytics {
namespace {

const std::string kDir = std::string(KALVEX_TEST_DATA) + "/analytics";

TEST(AnalyticsFixtures, EveryRecordReadsAndWritesItsFixtureBackUnchanged) {
  testing::expectFixtureRoundTrips(RegisteredRecords{}, kDir, LocalApiClient::codec());
}

template <class... Rs>
std::set<std::string> recordNames(record::TypeList<Rs...>) {
  return {std::string(Rs::kTypeName)...};
}

TEST(AnalyticsFixtures, OneFixturePerRecordAndNoOther) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    files.insert(entry.path().stem().string());
  }
  EXPECT_EQ(files, recordNames(RegisteredRecords{}));
  EXPECT_EQ(files.size(), 33u);
}

}  // namespace
}  // namespace kalvex::analytics

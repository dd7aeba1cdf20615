/*
 * Checks the connector record fixtures on disk. Each registered record must read its JSON fixture
 * and write it back unchanged through the LocalApiClient codec. The directory must hold exactly
 * one file per registered record name, 85 in all, matched by file stem.
 */
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/record_fixtures.h"
#include "connector/model/local_api_client.h"
#include "connector/model/registered_types.h"

namespace kalvex::connector {
namespace {

const std::string kDir = std::string(KALVEX_TEST_DATA) + "/connector";

TEST(ConnectorFixtures, EveryRecordReadsAndWritesItsFixtureBackUnchanged) {
  testing::expectFixtureRoundTrips(RegisteredRecords{}, kDir, LocalApiClient::codec());
}

template <class... Rs>
std::set<std::string> recordNames(record::TypeList<Rs...>) {
  return {std::string(Rs::kTypeName)...};
}

TEST(ConnectorFixtures, OneFixturePerRecordAndNoOther) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    files.insert(entry.path().stem().string());
  }
  EXPECT_EQ(files, recordNames(RegisteredRecords{}));
  EXPECT_EQ(files.size(), 85u);
}

}  // namespace
}  // namespace kalvex::connector

#include "ml/monitoring/monitoring_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/errors.h"

namespace {

using namespace std::chrono;

class MonitoringRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // 2024-03-05 07:08:09 UTC plus `micros`.
  static system_clock::time_point at(int64_t micros) {
    return system_clock::time_point(seconds(1709622489)) + microseconds(micros);
  }
  std::optional<std::string> savedTz_;
};

TEST_F(MonitoringRowsTest, TablesByModelIdPrefix) {
  EXPECT_EQ(ml::monitoringTableFor("t01-v02-i01"), "languageClassification");
  EXPECT_EQ(ml::monitoringTableFor("t02-v01-i01"), "codeVsText");
  for (const char* id : {"t03-v01-i01", "t0", "", "T01-v02-i01"}) {
    EXPECT_THROW(ml::monitoringTableFor(id), kalvex::Exception) << id;
  }
}

TEST_F(MonitoringRowsTest, DateTimeIsLocalWithMillisecondsAndMicrosecondsWhenSet) {
  EXPECT_EQ(ml::monitoringDateTime(at(0)), "2024-03-05 07:08:09.000");
  EXPECT_EQ(ml::monitoringDateTime(at(123000)), "2024-03-05 07:08:09.123");
  EXPECT_EQ(ml::monitoringDateTime(at(123456)), "2024-03-05 07:08:09.123456");
  EXPECT_EQ(ml::monitoringDateTime(at(1)), "2024-03-05 07:08:09.000001");
  setenv("TZ", "UTC-2", 1);  // two hours east
  tzset();
  EXPECT_EQ(ml::monitoringDateTime(at(5000)), "2024-03-05 09:08:09.005");
}

TEST_F(MonitoringRowsTest, RowsKeepKeyOrderAndTheDistributionRule) {
  const ml::CodeClassificationDecision decision{"asset-1", "t01-v02-i01", "Python", 0.75, "VS_CODE",
                                                std::string("{py: 0.75}")};
  const kalvex::Json language = ml::codeClassificationRow(decision, "languageClassification", at(0));
  EXPECT_EQ(language.dump(),
            R"({"asset_id":"asset-1","model_id":"t01-v02-i01","datetime":"2024-03-05 07:08:09.000",)"
            R"("classification":"Python","probability":0.75,"context":"VS_CODE","distribution":"{py: 0.75}"})");
  // The code-vs-text table never takes a distribution, even when one is given.
  const kalvex::Json codeVsText = ml::codeClassificationRow(decision, "codeVsText", at(0));
  EXPECT_FALSE(codeVsText.contains("distribution"));
  // Without one, no key.
  ml::CodeClassificationDecision without = decision;
  without.distribution.reset();
  EXPECT_FALSE(ml::codeClassificationRow(without, "languageClassification", at(0)).contains("distribution"));

  const kalvex::Json correction =
      ml::reclassificationRow({"asset-2", "t01-v02-i01", "Rust", "Python"}, at(250000));
  EXPECT_EQ(correction.dump(),
            R"({"asset_id":"asset-2","model_id":"t01-v02-i01","datetime":"2024-03-05 07:08:09.250",)"
            R"("reclassification":"Rust","previous_classification":"Python"})");
}

TEST_F(MonitoringRowsTest, InsertRequestCarriesExactlyOneRow) {
  EXPECT_EQ(ml::monitoringInsertRequest(kalvex::Json{{"a", 1}}).dump(),
            R"({"ignoreUnknownValues":true,"rows":[{"insertId":"","json":{"a":1}}],"traceId":""})");
}

}  // namespace

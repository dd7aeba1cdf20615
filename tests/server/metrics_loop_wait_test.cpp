// The format metrics list every stored format: while their answer is made for a store of very
// many, a health request beside it is still answered at once (the rows are read and written off
// the loop), and the answer is the text the metrics made on the loop give, the additions not yet
// written among them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/json.h"
#include "common/record/json_text.h"
#include "facades/format_metrics_database_facade.h"
#include "server/metrics/metrics_internal_server.h"
#include "server/support/health_probe.h"
#include "server/support/served_store.h"
#include "server/support/test_service.h"
#include "server/well_known/well_known_internal_server.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::httpCall;

// So many formats that reading and writing their metrics on the loop holds it for seconds.
constexpr int kFormats = 1'000'000;
// A health request waits at most this long while the metrics are answered.
constexpr auto kLongestWait = 400ms;
// Building the store of kFormats formats, and making their metrics' text, takes many seconds on
// the loop, far more on a busy machine: only a hang guard bounds the wait for them.
constexpr auto kLargeFixture = 600s;

class MetricsLoopWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ = new Service(); }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }

  // The metrics server and the health route over a store holding one metric row of every format
  // (written by SQL, as a store of that many formats holds it) and a small one.
  struct Service {
    Service() {
      data = testing::freshDataDirectory("kalvex-metrics-");
      port = testing::listenOn(loop, [this] { build(); }, listener, kLargeFixture);
    }
    ~Service() {
      loop.call([this] {
        listener.reset();
        metrics.reset();
        facade.reset();
        db.reset();
        return 0;
      });
      std::error_code ec;
      std::filesystem::remove_all(data, ec);
    }
    void build() {
      db = testing::testStore(loop.io(), data, keys);
      db->open();
      db->connection().execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kFormats) +
          ") INSERT INTO moor_format_metrics (id, generic, specific, identifiers) SELECT 'm-code', 'CODE', 'py', "
          "json_group_array(printf('%08d-format-identifier-of-the-store', i)) FROM n;");
      db->connection().execute(
          "INSERT INTO moor_format_metrics (id, generic, specific, identifiers) VALUES ('m-text', 'TEXT', 'txt', "
          "'[\"t1\"]');");
      facade = std::make_unique<storage::FormatMetricsDatabaseFacade>(*db, "LOCAL");
      metrics = std::make_unique<MetricsInternalServer>(*db, *facade);
      Runtime runtime;
      runtime.port = LoopFuture<std::vector<uint16_t>>::ready({0});
      runtime.servers = {mount(*metrics), mount(health)};
      listener = std::make_unique<RuntimeListener>(loop.executor(), std::move(runtime));
    }
    // The metrics' text made on the loop.
    std::string madeOnLoop() {
      return loop.call(
          [this] {
            std::string text;
            record::appendJson(core::FormatsMetrics{.iterable = facade->snapshot()}, text);
            return text;
          },
          kLargeFixture);
    }

    std::filesystem::path data;
    testing::LoopThread loop;
    storage::MemoryKeyStore keys;
    std::unique_ptr<database::Database> db;
    std::unique_ptr<storage::FormatMetricsDatabaseFacade> facade;
    std::unique_ptr<MetricsInternalServer> metrics;
    // Its probe reads the store, as the service's does.
    WellKnownInternalServer health{[this]() -> Task<void> {
                                     db->connection().select("SELECT 1;");
                                     co_return;
                                   },
                                   "test"};
    std::unique_ptr<RuntimeListener> listener;
    unsigned port = 0;
  };
  static Service* s_;
};
MetricsLoopWait::Service* MetricsLoopWait::s_ = nullptr;

TEST_F(MetricsLoopWait, HealthIsAnsweredAtOnceWhileTheMetricsOfAMillionFormatsAreMade) {
  Service& s = *s_;
  testing::HealthProbe probe(s.port, 60s);
  std::this_thread::sleep_for(50ms);  // the probe is answering
  const auto answer = httpCall(s.port, "GET", "/metrics/formats", {}, "", 600s);
  const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(probe.stop());
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(probe.failures(), 0);
  EXPECT_LE(longest, kLongestWait) << "health waited behind the metrics (" << probe.answers() << " probes)";
  EXPECT_TRUE(answer.body == s.madeOnLoop()) << "the answer differs from the metrics' text";
  const Json metrics = parseJson(answer.body)["iterable"];
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0]["identifiers"].size(), static_cast<size_t>(kFormats));
}

// Additions not written yet are in the answer: one to the large pair, and a pair without a row.
// (Writing them, a second later, is the loop's: this test follows the one above.)
TEST_F(MetricsLoopWait, TheAdditionsNotWrittenYetAreAnswered) {
  Service& s = *s_;
  s.loop.call([&] {
    using G = core::ClassificationGenericEnum;
    using S = core::ClassificationSpecificEnum;
    s.db->transaction([&] {
      storage::FormatMetricsDatabaseFacade::add(
          core::FormatMetric{.generic = G::CODE, .specific = S::py, .identifiers = std::vector<std::string>{"added-1"}},
          "LOCAL", *s.db);
      storage::FormatMetricsDatabaseFacade::add(
          core::FormatMetric{.generic = G::CODE, .specific = S::rs, .identifiers = std::vector<std::string>{"added-2"}},
          "LOCAL", *s.db);
    });
    return 0;
  });
  const auto answer = httpCall(s.port, "GET", "/metrics/formats", {}, "", 600s);
  ASSERT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.body == s.madeOnLoop()) << "the answer differs from the metrics' text";
  const Json metrics = parseJson(answer.body)["iterable"];
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[0]["identifiers"].size(), kFormats + 1u);
  EXPECT_EQ(metrics[0]["identifiers"].back(), "added-1");
  EXPECT_EQ(metrics[2]["identifiers"], Json::array({"added-2"}));
}

}  // namespace
}  // namespace kalvex::server

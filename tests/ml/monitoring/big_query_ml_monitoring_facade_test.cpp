#include <utility>

#include "ml/monitoring/big_query_ml_monitoring_facade.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "common/errors.h"
#include "common/json.h"
#include "ml/monitoring/fake_http_server.h"
#include "ml/monitoring/test_credential.h"

namespace {

using kalvex::testing::FakeAnswer;
using kalvex::testing::FakeHttpServer;
using kalvex::testing::FakeRequest;
using Clock = std::chrono::steady_clock;

constexpr const char* kInsertPrefix = "/bigquery/v2/projects/proj-1/datasets/CodeModelMonitoring/tables/";

// One fake server plays both the token endpoint ("/token") and the warehouse ("/bigquery/v2").
class MonitoringFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLogger_ = spdlog::default_logger();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("monitoring-test", sink));
  }
  void TearDown() override { spdlog::set_default_logger(previousLogger_); }

  ml::MonitoringSettings settingsFor(const FakeHttpServer& server) const {
    return {kalvex::testing::credentialJson(server.base() + "/token"), "", "", server.base() + "/bigquery/v2"};
  }

  std::unique_ptr<ml::BigQueryMLMonitoringFacade> facadeFor(ml::MonitoringSettings settings) {
    return std::make_unique<ml::BigQueryMLMonitoringFacade>(context_.get_executor(), std::move(settings),
                                                            ml::makeMonitoringHttp());
  }

  // Runs one write to its end on the test's loop; rethrows its failure.
  void run(boost::asio::awaitable<void> write) {
    std::exception_ptr failure;
    boost::asio::co_spawn(context_, std::move(write), [&](std::exception_ptr e) { failure = e; });
    context_.restart();
    context_.run();
    if (failure) std::rethrow_exception(failure);
  }

  static FakeAnswer tokenAnswer(const std::string& token) {
    return {200, kalvex::Json{{"access_token", token}, {"expires_in", 3599}, {"token_type", "Bearer"}}.dump()};
  }

  boost::asio::io_context context_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::logger> previousLogger_;
};

TEST_F(MonitoringFacadeTest, DeliversEachRowWithTheBearerToken) {
  FakeHttpServer server([](const FakeRequest& r) {
    return r.target == "/token" ? tokenAnswer("tok-123") : FakeAnswer{200, R"({"kind":"bigquery#tableDataInsertAllResponse"})"};
  });
  auto facade = facadeFor(settingsFor(server));
  run(facade->writeCodeClassification("asset-1", "t02-v01-i01", "CODE", 0.9, "VS_CODE", std::string("{js: 1.0}")));
  run(facade->writeCodeClassification("asset-1", "t01-v02-i01", "Python", 0.8, "VS_CODE", std::string("{py: 0.8}")));
  run(facade->writeReclassification("asset-1", "t01-v02-i01", "Rust", "Python"));
  EXPECT_TRUE(facade->connected());

  // One token for all rows, asked with a signed assertion.
  const auto tokens = server.requestsTo("/token");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].contentType, "application/x-www-form-urlencoded");
  const std::string prefix = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
  ASSERT_EQ(tokens[0].body.rfind(prefix, 0), 0u);
  const auto assertion = kalvex::testing::checkAssertion(tokens[0].body.substr(prefix.size()));
  EXPECT_TRUE(assertion.signatureValid);
  EXPECT_EQ(assertion.claims["aud"], server.base() + "/token");

  const auto inserts = server.requestsTo("/bigquery");
  ASSERT_EQ(inserts.size(), 3u);
  const char* tables[] = {"codeVsText", "languageClassification", "userCorrections"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inserts[i].method, "POST");
    EXPECT_EQ(inserts[i].target, std::string(kInsertPrefix) + tables[i] + "/insertAll");
    EXPECT_EQ(inserts[i].authorization, "Bearer tok-123");
    EXPECT_EQ(inserts[i].contentType, "application/json");
  }
  const kalvex::Json first = kalvex::Json::parse(inserts[0].body);
  EXPECT_EQ(first["ignoreUnknownValues"], true);
  EXPECT_EQ(first["traceId"], "");
  ASSERT_EQ(first["rows"].size(), 1u);
  EXPECT_EQ(first["rows"][0]["insertId"], "");
  EXPECT_EQ(first["rows"][0]["json"]["classification"], "CODE");
  EXPECT_FALSE(first["rows"][0]["json"].contains("distribution"));
  EXPECT_EQ(kalvex::Json::parse(inserts[1].body)["rows"][0]["json"]["distribution"], "{py: 0.8}");
  EXPECT_EQ(kalvex::Json::parse(inserts[2].body)["rows"][0]["json"]["previous_classification"], "Python");
  EXPECT_EQ(log_.str().find("tok-123"), std::string::npos);
}

TEST_F(MonitoringFacadeTest, ProjectAndTokenEndpointSettingsOverrideTheCredential) {
  FakeHttpServer server([](const FakeRequest& r) {
    return r.target == "/other-token" ? tokenAnswer("tok-9") : FakeAnswer{};
  });
  ml::MonitoringSettings settings = settingsFor(server);
  settings.projectId = "other project";
  settings.tokenEndpoint = server.base() + "/other-token";
  auto facade = facadeFor(settings);
  run(facade->writeReclassification("a", "t02-v01-i01", "TEXT", "CODE"));
  ASSERT_EQ(server.requestsTo("/other-token").size(), 1u);
  ASSERT_EQ(server.requestsTo("/bigquery").size(), 1u);
  EXPECT_EQ(server.requestsTo("/bigquery")[0].target,
            "/bigquery/v2/projects/other%20project/datasets/CodeModelMonitoring/tables/userCorrections/insertAll");
}

TEST_F(MonitoringFacadeTest, WithoutCredentialOrEndpointMonitoringIsOffAndSaysSoOnce) {
  FakeHttpServer server([](const FakeRequest&) { return FakeAnswer{}; });
  ml::MonitoringSettings noCredential = settingsFor(server);
  noCredential.credentialJson.clear();
  ml::MonitoringSettings noEndpoint = settingsFor(server);
  noEndpoint.warehouseEndpoint.clear();
  for (const auto& settings : {noCredential, noEndpoint, noCredential}) {
    auto facade = facadeFor(settings);
    run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
    run(facade->writeReclassification("a", "t01-v02-i01", "Rust", "Python"));
    EXPECT_FALSE(facade->connected());
  }
  EXPECT_TRUE(server.requests().empty());
  const std::string log = log_.str();
  const size_t said = log.find("Model monitoring is off");
  EXPECT_NE(said, std::string::npos);
  EXPECT_EQ(log.find("Model monitoring is off", said + 1), std::string::npos) << log;
}

TEST_F(MonitoringFacadeTest, FailedConnectionIsTriedAgainThenTheRowIsDropped) {
  FakeHttpServer server([](const FakeRequest& r) {
    return r.target == "/token" ? FakeAnswer{500, R"({"error":"backend"})"} : FakeAnswer{};
  });
  auto facade = facadeFor(settingsFor(server));
  EXPECT_NO_THROW(run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE")));
  // The attempt made at construction and the one the write made; no insert.
  EXPECT_EQ(server.requestsTo("/token").size(), 2u);
  EXPECT_TRUE(server.requestsTo("/bigquery").empty());
  EXPECT_FALSE(facade->connected());
}

TEST_F(MonitoringFacadeTest, SlowInsertIsAbandonedAfterOneSecondAndTheNextRowReconnects) {
  std::atomic<int> inserts{0};
  FakeHttpServer server([&](const FakeRequest& r) {
    if (r.target == "/token") return tokenAnswer("tok-" + std::to_string(inserts.load()));
    return FakeAnswer{200, "{}", std::chrono::milliseconds(inserts++ == 0 ? 1600 : 0)};
  });
  auto facade = facadeFor(settingsFor(server));
  const auto started = Clock::now();
  run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_FALSE(facade->connected());

  run(facade->writeCodeClassification("b", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  EXPECT_TRUE(facade->connected());
  EXPECT_EQ(server.requestsTo("/token").size(), 2u);
  ASSERT_EQ(server.requestsTo("/bigquery").size(), 2u);
  EXPECT_EQ(server.requestsTo("/bigquery")[1].authorization, "Bearer tok-1");
}

TEST_F(MonitoringFacadeTest, SlowTokenEndpointIsBoundedToo) {
  FakeHttpServer server([](const FakeRequest& r) {
    return r.target == "/token" ? FakeAnswer{200, "{}", std::chrono::milliseconds(1500)} : FakeAnswer{};
  });
  auto facade = facadeFor(settingsFor(server));
  const auto started = Clock::now();
  run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  // Two bounded attempts: the one from construction and the write's own.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2800));
  EXPECT_TRUE(server.requestsTo("/bigquery").empty());
}

TEST_F(MonitoringFacadeTest, RefusedInsertDropsTheClient) {
  FakeHttpServer server([](const FakeRequest& r) {
    return r.target == "/token" ? tokenAnswer("tok") : FakeAnswer{401, R"({"error":"unauthorized"})"};
  });
  auto facade = facadeFor(settingsFor(server));
  run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  EXPECT_FALSE(facade->connected());
  run(facade->writeCodeClassification("b", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  EXPECT_EQ(server.requestsTo("/token").size(), 2u);
}

TEST_F(MonitoringFacadeTest, UnknownModelIdFails) {
  FakeHttpServer server([](const FakeRequest& r) { return r.target == "/token" ? tokenAnswer("tok") : FakeAnswer{}; });
  auto facade = facadeFor(settingsFor(server));
  EXPECT_THROW(run(facade->writeCodeClassification("a", "t03-v01-i01", "CODE", 0.9, "VS_CODE")), kalvex::Exception);
  EXPECT_TRUE(server.requestsTo("/bigquery").empty());
}

TEST_F(MonitoringFacadeTest, BadCredentialIsLoggedWithoutSecrets) {
  FakeHttpServer server([](const FakeRequest&) { return FakeAnswer{}; });
  ml::MonitoringSettings settings = settingsFor(server);
  kalvex::Json credential = kalvex::Json::parse(settings.credentialJson);
  credential["private_key"] = "-----BEGIN PRIVATE KEY-----\nc2VjcmV0LWtleS1ieXRlcw==\n-----END PRIVATE KEY-----\n";
  settings.credentialJson = credential.dump();
  auto facade = facadeFor(settings);
  run(facade->writeCodeClassification("a", "t02-v01-i01", "CODE", 0.9, "VS_CODE"));
  EXPECT_TRUE(server.requests().empty());
  const std::string log = log_.str();
  EXPECT_NE(log.find("Warehouse connection not possible"), std::string::npos);
  for (const char* secret : {"c2VjcmV0LWtleS1ieXRlcw", "PRIVATE KEY", "0123456789abcdef0123"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace

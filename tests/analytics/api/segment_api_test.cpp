// The analytics client against a local stand-in for the analytics service.
#include <chrono>
#include <string>
#include <utility>

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include "analytics/api/segment_api.h"
#include "analytics/model/local_api_client.h"
#include "common/errors.h"
#include "common/recording_server.h"

namespace kalvex::analytics {
namespace {

constexpr const char* kWriteKey = "s3cr3t-write-key";

TrackedApplication application() {
  return TrackedApplication{.id = "app-1", .name = ApplicationNameEnum::VS_CODE,
                            .version = "1.2.0", .platform = PlatformEnum::MACOS};
}

IdentifiedSegmentProfile identifyBody() {
  return IdentifiedSegmentProfile{
      .anonymousId = "os-1",
      .context = IdentifiedSegmentProfileContext{
          .direct = true,
          .app = IdentifiedSegmentProfileContextApp{.name = "VS_CODE", .version = "1.2.0"},
          .os = IdentifiedSegmentProfileContextOs{.name = "os-1", .version = "2.0.0"}},
      .integrations = IdentifiedSegmentProfileIntegrations{.all = true, .mixpanel = true},
      .traits = IdentifiedSegmentProfileTraits{.application = application()}};
}

TrackedSegmentEvent trackBody() {
  return TrackedSegmentEvent{
      .anonymousId = "os-1",
      .event = "asset_created",
      .context = IdentifiedSegmentProfileContext{.direct = true},
      .integrations = IdentifiedSegmentProfileIntegrations{.all = true, .mixpanel = true},
      .properties = TrackedSegmentEventProperties{
          .os = "os-1",
          .application = application(),
          .interaction = TrackedInteractionEvent{.description = "clicked", .element = "save"}}};
}

class SegmentApiTest : public ::testing::Test {
 protected:
  testing::RecordingServer server_{{{"ok", R"({"success":true})"},
                                    {"false", R"({"success": false})"},
                                    {"nosuccess", "{}"},
                                    {"notjson", "accepted"},
                                    {"failed", "server failed"}}};

  SegmentResponse track(const std::string& base, const std::string& key = kWriteKey) {
    SegmentApi api(base, key);
    return server_.loop().run(api.track(trackBody()));
  }
  SegmentResponse identify(const std::string& base) {
    SegmentApi api(base, kWriteKey);
    return server_.loop().run(api.identify(identifyBody()));
  }
};

TEST_F(SegmentApiTest, SendsEachCallAsAnAuthenticatedJsonPost) {
  EXPECT_TRUE(identify(server_.base(200, "ok")).success.get());
  auto seen = server_.last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/200/ok/v1/identify");
  EXPECT_EQ(seen.headers["authorization"], "Basic czNjcjN0LXdyaXRlLWtleTo=");
  EXPECT_EQ(seen.headers["content-type"], "application/json");
  EXPECT_EQ(seen.headers["accept"], "application/json");
  EXPECT_EQ(parseJson(seen.body), LocalApiClient::serialize(identifyBody()));
  EXPECT_EQ(parseJson(seen.body)["integrations"], parseJson(R"({"All":true,"Mixpanel":true})"));

  EXPECT_TRUE(track(server_.base(200, "ok") + "/").success.get());
  seen = server_.last();
  EXPECT_EQ(seen.target, "/200/ok/v1/track");
  EXPECT_EQ(parseJson(seen.body), LocalApiClient::serialize(trackBody()));
}

TEST_F(SegmentApiTest, BasicAuthenticationIsTheKeyAndAnEmptyPassword) {
  track(server_.base(200, "ok"), "abc");
  EXPECT_EQ(server_.last().headers["authorization"], "Basic YWJjOg==");
}

TEST_F(SegmentApiTest, AnswersOtherThanASuccessBodyFail) {
  EXPECT_FALSE(track(server_.base(200, "false")).success.get());
  const struct {
    int status;
    const char* kind;
    int code;
    const char* message;
  } cases[] = {
      {201, "ok", 500, "Invalid response code 201 returned from API"},
      {200, "empty", 500, "Received an empty body (not in a 204)"},
      {500, "failed", 500, "server failed"},
      {401, "empty", 401, ""},
  };
  for (const auto& c : cases) {
    auto [code, message] = testing::apiFailure([&] { track(server_.base(c.status, c.kind)); });
    EXPECT_EQ(code, c.code) << c.status << " " << c.kind;
    EXPECT_EQ(message, c.message) << c.status << " " << c.kind;
    EXPECT_EQ(message.find(kWriteKey), std::string::npos);
  }
  EXPECT_THROW(track(server_.base(200, "notjson")), FormatError);
  // {} lacks "success": the record's failure, wrapped by the serializer.
  EXPECT_THROW(track(server_.base(200, "nosuccess")), ApiError);
}

TEST_F(SegmentApiTest, AStoppedServerIsAConnectionError) {
  const std::string base = server_.base(200, "ok");
  server_.stop();
  EXPECT_EQ(testing::apiFailure([&] { track(base); }),
            std::make_pair(500, std::string("Connection error")));
}

TEST_F(SegmentApiTest, AServiceThatNeverAnswersFailsWithinTheTimeLimit) {
  // Connections are accepted by the kernel's backlog but never answered.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor frozen(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string base = "http://127.0.0.1:" + std::to_string(frozen.local_endpoint().port());
  SegmentApi api(base, kWriteKey, core::HttpClient::shared(), std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::apiFailure([&] { server_.loop().run(api.track(trackBody())); }),
            std::make_pair(500, std::string("Connection error: no answer within 300 ms")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(SegmentApiSettings, AnalyticsIsOffWithoutEndpointOrKey) {
  EXPECT_EQ(SegmentApi::fromSettings(std::nullopt, "k"), nullptr);
  EXPECT_EQ(SegmentApi::fromSettings("http://127.0.0.1:9", std::nullopt), nullptr);
  EXPECT_EQ(SegmentApi::fromSettings("", "k"), nullptr);
  EXPECT_EQ(SegmentApi::fromSettings("http://127.0.0.1:9", ""), nullptr);
  EXPECT_NE(SegmentApi::fromSettings("http://127.0.0.1:9", "k"), nullptr);
}

}  // namespace
}  // namespace kalvex::analytics

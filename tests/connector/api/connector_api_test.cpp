// The client of the service's own connector endpoints against a local test server.
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/recording_server.h"
#include "connector/api/connector_api.h"
#include "connector/model/local_api_client.h"

namespace kalvex::connector {
namespace {

SeededConnectorTracking assetCreated() {
  return SeededConnectorTracking{
      .asset = SeededTrackedAssetEvent{
          .id = "asset-1",
          .identifierDescriptionPair = TrackedAssetEventIdentifierDescriptionPairs{
              .assetCreated =
                  TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated}}};
}

SeededConnectorCreation creation() {
  return SeededConnectorCreation{
      .asset = SeededConnectorAsset{
          .format = SeededFormat{.fragment = SeededFragment{
                                     .string = TransferableString{.raw = "print(1)"},
                                     .metadata = FragmentMetadata{.ext = Ext::py}}}}};
}

class ConnectorApiTest : public ::testing::Test {
 protected:
  // Maps each response kind to the body the server sends: "word" gives a JSON string with its
  // quotes and "text" a body that is not JSON; the "empty" kind used below comes back with an
  // empty body.
  testing::RecordingServer server_{{{"word", R"("tracked")"}, {"text", "abc, not JSON"}}};

  // Each call builds its own transport on a base URL that carries status and kind, so every
  // request path starts with /status/kind, and runs the call on the server's loop until it gives a
  // result.
  std::string track(int status, const std::string& kind, const std::string& application) {
    core::ApiTransport client(server_.base(status, kind));
    ConnectorApi api(client);
    return server_.loop().run(api.track(application, assetCreated()));
  }
  std::string create(int status, const std::string& kind, const std::string& application) {
    core::ApiTransport client(server_.base(status, kind));
    ConnectorApi api(client);
    return server_.loop().run(api.create(application, creation()));
  }
};

TEST_F(ConnectorApiTest, TrackPostsTheBodyAndGivesBackTheTextWithItsQuotes) {
  EXPECT_EQ(track(200, "word", "app-1"), R"("tracked")");
  auto seen = server_.last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/200/word/app-1/track");
  EXPECT_EQ(seen.headers["accept"], "application/json");
  EXPECT_EQ(seen.headers["content-type"], "application/json");
  EXPECT_EQ(seen.headers.count("authorization"), 0u);
  EXPECT_EQ(seen.body,
            R"({"asset":{"id":"asset-1","identifier_description_pair":)"
            R"({"asset_created":"an_asset_was_created"}}})");
}

TEST_F(ConnectorApiTest, CreateGivesBackTheBodyUnparsed) {
  EXPECT_EQ(create(200, "text", "app-1"), "abc, not JSON");
  auto seen = server_.last();
  EXPECT_EQ(seen.target, "/200/text/app-1/create");
  // The body is compared as parsed JSON against LocalApiClient's own serialization, so key order
  // and spacing do not matter here, unlike the exact text checked in the track test.
  EXPECT_EQ(parseJson(seen.body), LocalApiClient::serialize(creation()));
}

// The identifier stays one path segment: a slash in it cannot lead to another route.
TEST_F(ConnectorApiTest, TheApplicationIsOneEncodedPathSegment) {
  EXPECT_EQ(track(200, "word", "a/b"), R"("tracked")");
  EXPECT_EQ(server_.last().target, "/200/word/a%2Fb/track");
  EXPECT_EQ(track(200, "word", ".."), R"("tracked")");
  // Each dot is percent-encoded as well, so ".." cannot step up a path level.
  EXPECT_EQ(server_.last().target, "/200/word/%2E%2E/track");
}

TEST_F(ConnectorApiTest, StatusesOtherThan200Fail) {
  const struct {
    int status;
    const char* kind;
    int code;
    const char* message;
  } cases[] = {
      {204, "empty", 500, "Invalid response code 204 returned from API"},
      {201, "word", 500, "Invalid response code 201 returned from API"},
      {200, "empty", 500, "Received an empty body (not in a 204)"},
      {404, "text", 404, "abc, not JSON"},
  };
  // Only 200 with a body succeeds: 204 and 201 map to code 500 with a message naming the status,
  // an empty 200 body is also 500, and 404 keeps its status with the raw body as the message.
  for (const auto& c : cases) {
    auto [code, message] = testing::apiFailure([&] { create(c.status, c.kind, "app-1"); });
    EXPECT_EQ(code, c.code) << c.status;
    EXPECT_EQ(message, c.message) << c.status;
  }
}

TEST_F(ConnectorApiTest, AStoppedServerIsAConnectionError) {
  // With the server stopped the call fails with code 500 and "Connection error", the same
  // code-and-message shape as a status failure.
  server_.stop();
  EXPECT_EQ(testing::apiFailure([&] { track(200, "word", "app-1"); }),
            std::make_pair(500, std::string("Connection error")));
}

}  // namespace
}  // namespace kalvex::connector

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/model/local_api_client.h"
#include "analytics/model/records.h"

namespace kalvex::analytics {
namespace {

using record::fromJson;
using record::hashOf;
using record::toJson;
using record::toString;

template <class R>
std::string write(const R& r) {
  return dumpJson(toJson(r));
}

std::any readByName(const std::string& name, const char* text) {
  auto reader = LocalApiClient::codec().registry().reader(name);
  if (!reader) throw std::logic_error("unknown name " + name);
  return reader(parseJson(text));
}

TEST(AnalyticsRecords, BuiltRecordsWriteTheirWireForm) {
  IdentifiedSegmentProfile identify{
      .anonymousId = "os1",
      .context = IdentifiedSegmentProfileContext{},
      .integrations = IdentifiedSegmentProfileIntegrations{},
      .traits = IdentifiedSegmentProfileTraits{
          .application = TrackedApplication{.id = "a", .name = ApplicationNameEnum::OS_SERVER,
                                            .version = "1", .platform = PlatformEnum::LINUX}}};
  EXPECT_EQ(write(identify),
            R"({"anonymousId":"os1","context":{"direct":true},)"
            R"("integrations":{"All":true,"Mixpanel":true},)"
            R"("traits":{"application":{"id":"a","name":"OS_SERVER","version":"1",)"
            R"("platform":"LINUX"}}})");
  identify.userId = "";
  EXPECT_NE(write(identify).find(R"("userId":"")"), std::string::npos);
  EXPECT_EQ(write(TrackedUserProfile{.id = "u"}),
            R"({"id":"u","username":"unknown","granularity":"ANONYMOUS"})");
  EXPECT_EQ(write(TrackedAsset{.id = "a", .name = "n", .created = GroupedTimestamp{},
                               .updated = GroupedTimestamp{}}),
            R"({"id":"a","name":"n","formats":[],"created":{},"updated":{}})");
  EXPECT_EQ(write(TrackedKeyboardEvent{.description = "d"}), R"({"description":"d","shortcut":[]})");
  EXPECT_EQ(write(TrackedAssetEventIdentifierDescriptionPairs{
                .assetCreated =
                    TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated}),
            R"({"asset_created":"an_asset_was_created"})");
  EXPECT_EQ(write(TrackedAssetEventIdentifierDescriptionPairs{}), "{}");
  EXPECT_EQ(write(TrackedAssetsEventSearchMetadataResults{.fuzzy = 3, .exact = 0}),
            R"({"fuzzy":3,"exact":0})");
  EXPECT_EQ(write(TrackedAssetsEventSearchMetadataResults{}), "{}");
  EXPECT_EQ(write(TrackedSegmentEventProperties{
                .os = "os1",
                .application = TrackedApplication{.id = "a", .name = ApplicationNameEnum::VS_CODE,
                                                  .version = "1", .platform = PlatformEnum::MACOS}}),
            R"({"os":"os1","application":{"id":"a","name":"VS_CODE","version":"1",)"
            R"("platform":"MACOS"}})");
  EXPECT_EQ(toString(IdentifiedSegmentProfileIntegrations{}),
            "IdentifiedSegmentProfileIntegrations[all=true, mixpanel=true, ]");
  EXPECT_EQ(toString(SegmentResponse{.success = false}), "SegmentResponse[success=false, ]");
}

TEST(AnalyticsRecords, LocalTimesAreWrittenInUtc) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto local = fromJson<GroupedTimestamp>(parseJson(R"({"value":"2021-03-04T05:06:07"})"));
  EXPECT_FALSE(local.value->utc);
  EXPECT_EQ(write(local), R"({"value":"2021-03-04T04:06:07.000Z"})");
  setenv("TZ", "UTC", 1);
  tzset();
}

struct RoundTrip {
  const char* name;
  const char* input;
  const char* written;
};

class AnalyticsRoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AnalyticsRoundTrips, WritesBackWhatItUnderstood) {
  const auto& c = GetParam();
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(readByName(c.name, c.input))), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyticsRoundTrips,
    ::testing::Values(
        RoundTrip{"TrackedApplication",
                  R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS",)"
                  R"("onboarded":true,"privacy":"OPEN"})",
                  R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS"})"},
        RoundTrip{"SegmentResponse", R"({"success":true})", R"({"success":true})"},
        RoundTrip{"TrackedSessionEventIdentifierDescriptionPairs",
                  R"({"session_active":"active","session_terminated":null})", "{}"},
        RoundTrip{"TrackedFormat",
                  R"({"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"BOTH",)"
                  R"("ext":"class","asset":"a","fragment":true,"file":false})",
                  R"({"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"BOTH",)"
                  R"("ext":"class","asset":"a","fragment":true,"file":false})"},
        RoundTrip{"TrackedAssetsEventSearchMetadataResults", R"({"fuzzy":3.0,"exact":2})",
                  R"({"fuzzy":3.0,"exact":2})"},
        RoundTrip{"IdentifiedSegmentProfileContext", R"({"direct":false,"locale":null})",
                  R"({"direct":false})"}));

struct Failure {
  const char* name;
  const char* input;
  enum Kind { kMissing, kType } kind;
  const char* carried;
};

class AnalyticsReadFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(AnalyticsReadFailures, FailWithTheRightKind) {
  const auto& c = GetParam();
  try {
    readByName(c.name, c.input);
    FAIL() << "read succeeded";
  } catch (const DeserializationError& e) {
    ASSERT_EQ(c.kind, Failure::kMissing) << e.what();
    EXPECT_EQ(dumpJson(e.object()), c.carried);
  } catch (const TypeError& e) {
    EXPECT_EQ(c.kind, Failure::kType) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyticsReadFailures,
    ::testing::Values(
        Failure{"IdentifiedSegmentProfile",
                R"({"anonymousId":"o","context":{"direct":true},)"
                R"("integrations":{"All":true,"Mixpanel":true}})",
                Failure::kMissing,
                R"({"anonymousId":"o","context":{"direct":true},)"
                R"("integrations":{"All":true,"Mixpanel":true}})"},
        Failure{"IdentifiedSegmentProfile",
                R"({"anonymousId":"o","context":{"direct":true},)"
                R"("integrations":{"All":true,"Mixpanel":true},"traits":{"user":null}})",
                Failure::kMissing, R"({"user":null})"},
        Failure{"IdentifiedSegmentProfileIntegrations", R"({"all":true,"mixpanel":true})",
                Failure::kMissing, R"({"all":true,"mixpanel":true})"},
        Failure{"TrackedApplication",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"macOS"})",
                Failure::kMissing,
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"macOS"})"},
        // A name that is no text has no member: the deserialization error, not a TypeError.
        Failure{"TrackedApplication", R"({"id":"a","name":3,"version":"1","platform":"WEB"})",
                Failure::kMissing, R"({"id":"a","name":3,"version":"1","platform":"WEB"})"},
        Failure{"TrackedUserProfile", R"({"id":"u","username":"x","granularity":2})",
                Failure::kType, ""},
        Failure{"TrackedUserProfile", R"({"id":"u","granularity":"DEVICE"})", Failure::kMissing,
                R"({"id":"u","granularity":"DEVICE"})"},
        Failure{"SegmentResponse", "{}", Failure::kMissing, "{}"},
        Failure{"SegmentResponse", R"({"success":"true"})", Failure::kType, ""},
        Failure{"TrackedAsset", R"({"id":"a","name":"n","created":{},"updated":{}})",
                Failure::kMissing, R"({"id":"a","name":"n","created":{},"updated":{}})"},
        Failure{"TrackedFormatEvent", R"({"format":{},"identifier_description_pair":{}})",
                Failure::kMissing, R"({"format":{},"identifier_description_pair":{}})"},
        Failure{"TrackedFormat",
                R"({"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"BOTH",)"
                R"("ext":"onboarding_1","asset":"a","fragment":true,"file":false})",
                Failure::kMissing,
                R"({"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"BOTH",)"
                R"("ext":"onboarding_1","asset":"a","fragment":true,"file":false})"},
        Failure{"TrackedAssetsEvent", "{}", Failure::kMissing, "{}"},
        Failure{"TrackedAssetEventIdentifierDescriptionPairs", R"({"asset_created":true})",
                Failure::kType, ""},
        Failure{"TrackedKeyboardEvent", R"({"description":"d","shortcut":[1,"2"]})",
                Failure::kType, ""},
        Failure{"TrackedKeyboardEvent", R"({"description":"d","shortcut":{}})", Failure::kType,
                ""}));

TEST(AnalyticsRecords, EqualityAndHash) {
  auto format = [](const char* id) {
    return TrackedFormat{.id = id,
                         .classification = Classification{.generic = ClassificationGenericEnum::CODE,
                                                          .specific = ClassificationSpecificEnum::py},
                         .role = Role::ORIGINAL, .ext = Ext::py, .asset = "a", .fragment = true,
                         .file = false};
  };
  auto asset = [](std::vector<TrackedFormat> formats) {
    return TrackedAsset{.id = "a", .name = "n", .formats = std::move(formats),
                        .created = GroupedTimestamp{}, .updated = GroupedTimestamp{}};
  };
  EXPECT_EQ(asset({format("1"), format("2")}), asset({format("1"), format("2")}));
  EXPECT_EQ(hashOf(asset({format("1"), format("2")})), hashOf(asset({format("1"), format("2")})));
  EXPECT_FALSE(asset({format("1"), format("2")}) == asset({format("2"), format("1")}));
  EXPECT_FALSE(asset({}) == asset({format("1")}));
  TrackedFormatEvent event{
      .format = format("1"),
      .identifierDescriptionPair = TrackedFormatEventIdentifierDescriptionPairs{}};
  auto text = write(event);
  EXPECT_EQ(text.rfind(R"({" format":{"id":"1")", 0), 0u);
  EXPECT_EQ(fromJson<TrackedFormatEvent>(parseJson(text)), event);
}

TEST(AnalyticsLocalApiClient, TypeNames) {
  const auto& names = LocalApiClient::codec().registry().names();
  EXPECT_EQ(names.size(), 73u);
  auto read = [](const char* json, const char* name) {
    return LocalApiClient::deserialize(parseJson(json), name);
  };
  EXPECT_EQ(std::any_cast<int64_t>(read(R"("12")", "int")), 12);
  EXPECT_EQ(std::any_cast<double>(read("12", "double")), 12.0);
  EXPECT_TRUE(std::any_cast<bool>(read(R"("TRUE")", "bool")));
  EXPECT_FALSE(std::any_cast<bool>(read(R"("yes")", "bool")));
  EXPECT_EQ(std::any_cast<std::string>(read("true", "String")), "true");
  try {
    read(R"("abc")", "int");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 500);
    EXPECT_EQ(e.message(), "Exception during deserialization.");
  }
  EXPECT_FALSE(read("null", "Nothing").has_value());
  EXPECT_FALSE(read("5", "Role").has_value());
  EXPECT_THROW(read("5", "TrackedUserProfileGranularityEnum"), TypeError);
  auto list = std::any_cast<std::vector<std::any>>(read(R"(["a","b"])", "List<String>"));
  EXPECT_EQ(std::any_cast<std::string>(list[1]), "b");
  EXPECT_THROW(read(R"({"a":1})", "Map<String, int>"), ApiError);
  EXPECT_EQ(std::any_cast<int64_t>(std::any_cast<record::OrderedMap<std::any>>(
                                       LocalApiClient::deserializeFromString(R"({"a":1})",
                                                                             "Map<String, int>"))
                                       .begin()
                                       ->second),
            1);
  EXPECT_EQ(std::any_cast<std::string>(LocalApiClient::deserializeFromString("{oops", "String")),
            "{oops");
  EXPECT_TRUE(std::any_cast<SegmentResponse>(
                  LocalApiClient::deserializeFromString(R"({"success": true})", "SegmentResponse"))
                  .success.get());
  std::vector<std::any> mixed{std::any{}, DateTime::fromMicros(0), Role::BOTH};
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(mixed)),
            R"([null,"1970-01-01T00:00:00.000Z","BOTH"])");
}

}  // namespace
}  // namespace kalvex::analytics

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "analytics/model/local_api_client.h"
#include "analytics/model/registered_types.h"

namespace kalvex::analytics {
namespace {

using record::allMembers;
using record::enumFromJson;
using record::enumText;
using record::fromWire;
using record::position;
using record::wireOf;

template <class E>
void expectRoundTrips(size_t expectedSize) {
  SCOPED_TRACE(std::string(record::enumTypeName<E>()));
  const auto members = allMembers<E>();
  EXPECT_EQ(members.size(), expectedSize);
  for (size_t i = 0; i < members.size(); ++i) {
    const E m = members[i];
    EXPECT_EQ(position(m), i);
    EXPECT_EQ(enumFromJson<E>(Json(std::string(wireOf(m)))), m);
    EXPECT_EQ(enumFromJson<E>(Json(nullptr)), std::nullopt);
    std::any byName = LocalApiClient::deserialize(Json(std::string(wireOf(m))),
                                                  record::enumTypeName<E>());
    ASSERT_NE(std::any_cast<E>(&byName), nullptr);
    EXPECT_EQ(std::any_cast<E>(byName), m);
    EXPECT_EQ(LocalApiClient::serialize(m), Json(std::string(wireOf(m))));
  }
}

template <class... Es>
void expectOneMemberEach(record::TypeList<Es...>) {
  (expectRoundTrips<Es>(1), ...);
}

TEST(AnalyticsEnumerations, EveryMemberRoundTripsWithItsPosition) {
  expectRoundTrips<ApplicationNameEnum>(13);
  expectRoundTrips<PlatformEnum>(8);
  expectRoundTrips<Role>(4);
  expectRoundTrips<ClassificationGenericEnum>(6);
  expectRoundTrips<TrackedUserProfileGranularityEnum>(3);
  expectRoundTrips<Ext>(122);
  expectRoundTrips<ClassificationSpecificEnum>(125);
  expectOneMemberEach(record::ConcatTypeLists<KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSET_EVENT_PAIRS),
                                              KALVEX_PAIR_ENUM_TYPES(KALVEX_FORMAT_EVENT_PAIRS),
                                              KALVEX_PAIR_ENUM_TYPES(KALVEX_SESSION_EVENT_PAIRS),
                                              KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSETS_EVENT_PAIRS)>::type{});
}

// The extension and the specific classification agree up to "go" and then part.
TEST(AnalyticsEnumerations, CheckpointsOfTheTwoLargeEnumerations) {
  const struct {
    const char* wire;
    size_t ext;        // position in Ext, or npos
    size_t specific;   // position in ClassificationSpecificEnum
  } cases[] = {
      {"class", 92, 92}, {"go", 102, 102}, {"rs", 103, 105}, {"sh", 104, 103},
      {"swift", 105, 104}, {"cs", 108, 108}, {"bat", 109, 112}, {"tex", 121, 124},
      {"onboarding_1", std::string::npos, 109}, {"onboarding_3", std::string::npos, 111},
  };
  for (const auto& c : cases) {
    auto ext = fromWire<Ext>(c.wire);
    EXPECT_EQ(ext ? position(*ext) : std::string::npos, c.ext) << c.wire;
    auto specific = fromWire<ClassificationSpecificEnum>(c.wire);
    ASSERT_TRUE(specific) << c.wire;
    EXPECT_EQ(position(*specific), c.specific) << c.wire;
  }
  EXPECT_EQ(enumText(*fromWire<Ext>("class")), "Ext.class_");
  EXPECT_EQ(enumText(*fromWire<ClassificationSpecificEnum>("onboarding_1")),
            "ClassificationSpecificEnum.onboarding1");
  EXPECT_EQ(wireOf(ApplicationNameEnum::sAFARIEXTENSIONMV3), "SAFARI_EXTENSION_MV3");
  EXPECT_EQ(enumText(ApplicationNameEnum::sAFARIEXTENSIONMV3),
            "ApplicationNameEnum.sAFARIEXTENSIONMV3");
  EXPECT_EQ(enumFromJson<PlatformEnum>(Json("IOS")), PlatformEnum::IOS);
  EXPECT_EQ(position(PlatformEnum::IOS), 5u);
  EXPECT_EQ(enumFromJson<PlatformEnum>(Json("ios")), std::nullopt);
  EXPECT_EQ(enumText(Role::ORIGINAL), "Role.ORIGINAL");
}

}  // namespace
}  // namespace kalvex::analytics

/*
 * Tests the connector's enumerations through the record helpers and LocalApiClient. A template
 * walks each enumeration's members in order and checks three things for each member: its position
 * equals its index, its wire string reads back to it through enumFromJson and through deserialize
 * by enumeration name, and serialize writes that same string. It runs on the main enumerations
 * with their member counts and on every registered event-name enumeration with one member each. A
 * table then pins text forms, wire strings and positions of awkward members, and a last test lists
 * near-miss texts that must read as absent.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "connector/model/local_api_client.h"
#include "connector/model/registered_types.h"

namespace kalvex::connector {
namespace {

using record::allMembers;
using record::enumFromJson;
using record::enumText;
using record::position;
using record::wireOf;

// Every member writes its wire string and reads back to itself, at its own position; the
// serializer reads it by the enumeration's name.
template <class E>
void expectRoundTrips(size_t expectedSize) {
  // One template serves many types, so the trace names the enumeration in every failure below.
  SCOPED_TRACE(std::string(record::enumTypeName<E>()));
  const auto members = allMembers<E>();
  EXPECT_EQ(members.size(), expectedSize);
  for (size_t i = 0; i < members.size(); ++i) {
    const E m = members[i];
    EXPECT_EQ(position(m), i);
    EXPECT_EQ(enumFromJson<E>(Json(std::string(wireOf(m)))), m);
    std::any byName = LocalApiClient::deserialize(Json(std::string(wireOf(m))),
                                                  record::enumTypeName<E>());
    // Casting to a pointer checks the held type first, so a wrong type fails here instead of
    // throwing bad_any_cast on the next line.
    ASSERT_NE(std::any_cast<E>(&byName), nullptr);
    EXPECT_EQ(std::any_cast<E>(byName), m);
    EXPECT_EQ(LocalApiClient::serialize(m), Json(std::string(wireOf(m))));
  }
}

TEST(ConnectorEnumerations, EveryMemberRoundTripsWithItsPosition) {
  // These are full member counts; adding or removing a member changes them.
  expectRoundTrips<ApplicationNameEnum>(13);
  expectRoundTrips<PlatformEnum>(8);
  expectRoundTrips<PrivacyEnum>(3);
  expectRoundTrips<MechanismEnum>(3);
  expectRoundTrips<Ext>(122);
  expectRoundTrips<ClassificationGenericEnum>(6);
  expectRoundTrips<ClassificationSpecificEnum>(125);
  expectRoundTrips<Role>(4);
}

// The fold runs the check once per type in the list; the list argument only carries the types.
template <class... Es>
void expectOneMemberEach(record::TypeList<Es...>) {
  (expectRoundTrips<Es>(1), ...);
}

TEST(ConnectorEnumerations, EventNameEnumerationsHaveOneMemberEach) {
  expectOneMemberEach(RegisteredEventNameEnumerations{});
}

struct Member {
  std::string text;  // the text form
  std::string wire;
  size_t position;
};

template <class E>
Member describe(E m) {
  return {enumText(m), std::string(wireOf(m)), position(m)};
}

// Wire strings, identifiers and positions that are easy to get wrong.
TEST(ConnectorEnumerations, IdentifiersWireStringsAndPositions) {
  // Rows show identifiers that differ from wire strings, such as class_ for "class", a C++
  // keyword, and onboarding2 for "onboarding_2". They also show positions counted per enumeration:
  // "rs" is 103 in Ext but 105 in ClassificationSpecificEnum.
  const struct {
    Member actual;
    Member expected;
  } cases[] = {
      {describe(*record::fromWire<Ext>("class")), {"Ext.class_", "class", 92}},
      {describe(*record::fromWire<Ext>("rs")), {"Ext.rs", "rs", 103}},
      {describe(*record::fromWire<Ext>("bat")), {"Ext.bat", "bat", 109}},
      {describe(*record::fromWire<Ext>("tex")), {"Ext.tex", "tex", 121}},
      {describe(*record::fromWire<ClassificationSpecificEnum>("rs")),
       {"ClassificationSpecificEnum.rs", "rs", 105}},
      {describe(*record::fromWire<ClassificationSpecificEnum>("bat")),
       {"ClassificationSpecificEnum.bat", "bat", 112}},
      {describe(*record::fromWire<ClassificationSpecificEnum>("onboarding_2")),
       {"ClassificationSpecificEnum.onboarding2", "onboarding_2", 110}},
      {describe(*record::fromWire<ApplicationNameEnum>("SAFARI_EXTENSION_MV3")),
       {"ApplicationNameEnum.sAFARIEXTENSIONMV3", "SAFARI_EXTENSION_MV3", 6}},
      {describe(ApplicationNameEnum::gOOGLECHROMEEXTENSIONMV2),
       {"ApplicationNameEnum.gOOGLECHROMEEXTENSIONMV2", "GOOGLE_CHROME_EXTENSION_MV2", 9}},
      {describe(Role::PREVIEW), {"Role.PREVIEW", "PREVIEW", 3}},
      {describe(TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated),
       {"TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum.anAssetWasCreated",
        "an_asset_was_created", 0}},
      {describe(TrackedSessionEventIdentifierDescriptionPairsSessionAuthenticatedWithSignInEnum::
                    aUserHasSignedIntoThisSessionWithAAnExternalAccount),
       {"TrackedSessionEventIdentifierDescriptionPairsSessionAuthenticatedWithSignInEnum."
        "aUserHasSignedIntoThisSessionWithAAnExternalAccount",
        "a_user_has_signed_into_this_session_with_a_an_external_account", 0}},
      {describe(TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum::
                    anAssetPreviewFormatWasCopied),
       {"TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum."
        "anAssetPreviewFormatWasCopied",
        "an_asset_preview_format_was_copied", 0}},
  };
  // The text form gets no label of its own because it is the label on the two other checks.
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual.text, c.expected.text);
    EXPECT_EQ(c.actual.wire, c.expected.wire) << c.expected.text;
    EXPECT_EQ(c.actual.position, c.expected.position) << c.expected.text;
  }
}

// Matching is exact: no trimming, case folding or prefix matching.
TEST(ConnectorEnumerations, TextsThatAreNoWireStringReadAsAbsent) {
  EXPECT_EQ(enumFromJson<Ext>(Json("CSV")), std::nullopt);
  EXPECT_EQ(enumFromJson<Ext>(Json(" csv")), std::nullopt);
  EXPECT_EQ(enumFromJson<Ext>(Json(".csv")), std::nullopt);
  EXPECT_EQ(enumFromJson<Ext>(Json("onboarding_1")), std::nullopt);
  // The identifier onboarding2 is not accepted in place of the wire string "onboarding_2".
  EXPECT_EQ(enumFromJson<ClassificationSpecificEnum>(Json("onboarding2")), std::nullopt);
  EXPECT_EQ(enumFromJson<ClassificationSpecificEnum>(Json("onboarding1")), std::nullopt);
  EXPECT_EQ(enumFromJson<PlatformEnum>(Json("macos")), std::nullopt);
  // Non-string JSON, a number or null, also reads as absent rather than raising.
  EXPECT_EQ(enumFromJson<PlatformEnum>(Json(1)), std::nullopt);
  EXPECT_EQ(enumFromJson<MechanismEnum>(Json(nullptr)), std::nullopt);
  // The identifier text of an ApplicationNameEnum member is not its wire string either.
  EXPECT_EQ(enumFromJson<ApplicationNameEnum>(Json("sAFARIEXTENSIONMV3")), std::nullopt);
  using Created = TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum;
  // The field key, the identifier, upper case, padding and a sibling event's string are all
  // refused.
  for (const char* text : {"asset_created", "anAssetWasCreated", "AN_ASSET_WAS_CREATED",
                           " an_asset_was_created", "an_asset_was_created ",
                           "an_asset_was_viewed"}) {
    EXPECT_EQ(enumFromJson<Created>(Json(text)), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kalvex::connector

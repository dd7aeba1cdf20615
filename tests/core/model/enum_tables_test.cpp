// Every member of every core enumeration, both ways, with its identifier and position.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/model/core_types.h"
#include "core/model/ext_conversion.h"

namespace kalvex::core {
namespace {

// Calls f's templated operator() once per type in the list, left to right, using a comma fold.
template <class... Ts, class F>
void forEachType(record::TypeList<Ts...>, F&& f) {
  (f.template operator()<Ts>(), ...);
}

using record::enumText;
using record::fromWire;
using record::position;
using record::wireOf;

// For each row it checks that the member's position is its index, that wireOf and fromWire are
// inverse, that JSON reading agrees, and that enumText is "TypeName.identifier". A JSON null and a
// JSON number both read as no value rather than throwing.
template <class E>
void checkTable() {
  const auto& table = record::tableOf<E>();
  std::set<std::string_view> wires;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& entry = table.entries[i];
    SCOPED_TRACE(std::string(table.typeName) + "." + std::string(entry.identifier));
    EXPECT_EQ(position(entry.member), i);
    EXPECT_EQ(wireOf(entry.member), entry.wire);
    EXPECT_EQ(fromWire<E>(entry.wire), entry.member);
    EXPECT_EQ(record::enumFromJson<E>(Json(std::string(entry.wire))), entry.member);
    EXPECT_EQ(enumText(entry.member),
              std::string(table.typeName) + "." + std::string(entry.identifier));
    // set::insert reports false for a repeat, so a wire string used twice within one enumeration
    // fails here.
    EXPECT_TRUE(wires.insert(entry.wire).second) << "wire string twice: " << entry.wire;
    // Reading is exact: nothing is trimmed or case-folded.
    std::string wire(entry.wire);
    EXPECT_FALSE(fromWire<E>(" " + wire).has_value());
    EXPECT_FALSE(fromWire<E>(wire + " ").has_value());
  }
  EXPECT_FALSE(record::enumFromJson<E>(Json()).has_value());
  EXPECT_FALSE(record::enumFromJson<E>(Json(5)).has_value());
}

// Member counts as the API defines them; a lost or doubled row shows here.
const std::map<std::string_view, size_t> kExpectedSizes = {
    {"ApplicationNameEnum", 13},
    {"PlatformEnum", 8},
    {"MechanismEnum", 3},
    {"PrivacyEnum", 3},
    {"Role", 4},
    {"SeedTypeEnum", 2},
    {"SearchedMatchEnum", 7},
    {"ClassificationGenericEnum", 6},
    {"Ext", 122},
    {"ClassificationSpecificEnum", 125},
    {"OAuthTokenTokenTypeEnum", 1},
    {"ChallengedPKCEMethodEnum", 1},
    {"SeededPKCEResponseTypeEnum", 3},
    {"SeededPKCECodeChallengeMethodEnum", 1},
    {"SeededPKCEScreenHintEnum", 1},
    {"SeededPKCEPromptEnum", 2},
    {"SeededPKCEScopeEnum", 4},
    {"SeededPKCEConnectionEnum", 2},
    {"SeededPKCEResponseModeEnum", 4},
    {"SeededPKCEADDITIONALPARAMETERSAccessTypeEnum", 1},
    {"SeededPKCEADDITIONALPARAMETERSDisplayEnum", 1},
    {"TokenizedPKCEGrantTypeEnum", 2},
    {"TrackedUserProfileGranularityEnum", 3},
};

// Counts every enumeration visited across both lists. Types missing from kExpectedSizes must have
// exactly one member.
TEST(EnumTables, EveryMemberBothWays) {
  size_t enums = 0;
  // A templated lambda, so forEachType can call it with an explicit type argument; it captures
  // enums by reference to keep the count.
  auto visit = [&]<class E>() {
    ++enums;
    checkTable<E>();
    const auto& table = record::tableOf<E>();
    auto it = kExpectedSizes.find(table.typeName);
    if (it != kExpectedSizes.end()) {
      EXPECT_EQ(table.size(), it->second) << table.typeName;
    } else {
      EXPECT_EQ(table.size(), 1u) << table.typeName;  // the tracked event identifiers
    }
  };
  forEachType(CoreLooseEnums{}, visit);
  forEachType(CoreStrictEnums{}, visit);
  EXPECT_EQ(enums, 39u);
}

// Expected text form, wire string and table position for one member.
struct Spot {
  std::string_view text;  // the member's text form
  std::string_view wire;
  size_t position;
};

// Checks all three facets of a member, so a renamed identifier, a changed wire string or a moved
// row each fail separately.
template <class E>
void expectSpot(E member, const Spot& s) {
  EXPECT_EQ(enumText(member), s.text);
  EXPECT_EQ(wireOf(member), s.wire) << s.text;
  EXPECT_EQ(position(member), s.position) << s.text;
}

// Identifiers and wire strings can differ: gOOGLECHROMEEXTENSIONMV3 maps to
// GOOGLE_CHROME_EXTENSION_MV3, and class_ maps to "class". Position follows table order, so
// SeedTypeEnum::FORMAT is 0 and ASSET is 1.
TEST(EnumTables, MembersThatOtherSubsystemsRelyOn) {
  expectSpot(SeedTypeEnum::ASSET, {"SeedTypeEnum.ASSET", "SEEDED_ASSET", 1});
  expectSpot(SeedTypeEnum::FORMAT, {"SeedTypeEnum.FORMAT", "SEEDED_FORMAT", 0});
  expectSpot(ApplicationNameEnum::gOOGLECHROMEEXTENSIONMV3,
             {"ApplicationNameEnum.gOOGLECHROMEEXTENSIONMV3", "GOOGLE_CHROME_EXTENSION_MV3", 10});
  expectSpot(ApplicationNameEnum::fIREFOXADDONMV2,
             {"ApplicationNameEnum.fIREFOXADDONMV2", "FIREFOX_ADDON_MV2", 3});
  expectSpot(ApplicationNameEnum::KALVEX_FOR_DEVELOPERS,
             {"ApplicationNameEnum.KALVEX_FOR_DEVELOPERS", "KALVEX_FOR_DEVELOPERS", 7});
  expectSpot(PlatformEnum::MACOS, {"PlatformEnum.MACOS", "MACOS", 1});
  expectSpot(Role::ORIGINAL, {"Role.ORIGINAL", "ORIGINAL", 0});
  expectSpot(Role::ADDITIONAL, {"Role.ADDITIONAL", "ADDITIONAL", 1});
  expectSpot(Role::BOTH, {"Role.BOTH", "BOTH", 2});
  expectSpot(Role::PREVIEW, {"Role.PREVIEW", "PREVIEW", 3});
  expectSpot(Ext::csv, {"Ext.csv", "csv", 0});
  expectSpot(Ext::text, {"Ext.text", "text", 26});
  expectSpot(Ext::txt, {"Ext.txt", "txt", 29});
  expectSpot(Ext::class_, {"Ext.class_", "class", 92});
  expectSpot(Ext::go, {"Ext.go", "go", 102});
  expectSpot(Ext::rs, {"Ext.rs", "rs", 103});
  expectSpot(Ext::bat, {"Ext.bat", "bat", 109});
  expectSpot(Ext::tex, {"Ext.tex", "tex", 121});
  // Both tables put "class" at 92. From "rs" on, the specific table runs 2 ahead (103 vs 105), and
  // after the onboarding rows at 109–111 it runs 3 ahead (bat 109 vs 112, tex 121 vs 124).
  expectSpot(ClassificationSpecificEnum::class_, {"ClassificationSpecificEnum.class_", "class", 92});
  expectSpot(ClassificationSpecificEnum::rs, {"ClassificationSpecificEnum.rs", "rs", 105});
  expectSpot(ClassificationSpecificEnum::onboarding1,
             {"ClassificationSpecificEnum.onboarding1", "onboarding_1", 109});
  expectSpot(ClassificationSpecificEnum::onboarding3,
             {"ClassificationSpecificEnum.onboarding3", "onboarding_3", 111});
  expectSpot(ClassificationSpecificEnum::bat, {"ClassificationSpecificEnum.bat", "bat", 112});
  expectSpot(ClassificationSpecificEnum::tex, {"ClassificationSpecificEnum.tex", "tex", 124});
  expectSpot(SeededPKCEConnectionEnum::googleOauth2,
             {"SeededPKCEConnectionEnum.googleOauth2", "google-oauth2", 0});
  // The wire string is capitalized "Bearer"; the lowercase form is rejected in ExactTextsOnly.
  expectSpot(OAuthTokenTokenTypeEnum::bearer, {"OAuthTokenTokenTypeEnum.bearer", "Bearer", 0});
  expectSpot(TokenizedPKCEGrantTypeEnum::refreshToken,
             {"TokenizedPKCEGrantTypeEnum.refreshToken", "refresh_token", 0});
  expectSpot(TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated,
             {"TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum.anAssetWasCreated",
              "an_asset_was_created", 0});
  expectSpot(TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum::
                 anAssetPreviewFormatWasCopied,
             {"TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum."
              "anAssetPreviewFormatWasCopied",
              "an_asset_preview_format_was_copied", 0});
  expectSpot(TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum::
                 anAssetWasRedescribedByTheUser,
             {"TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum."
              "anAssetWasRedescribedByTheUser",
              "an_asset_was_redescribed_by_the_user", 0});
  expectSpot(TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum::
                 ifAFormatWasEntirelyCopied,
             {"TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum."
              "ifAFormatWasEntirelyCopied",
              "if_a_format_was_entirely_copied", 0});
  expectSpot(TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum::aFormatWasCreated,
             {"TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum.aFormatWasCreated",
              "a_format_was_created", 0});
}

// Case and surrounding blanks matter: none of these spellings of MACOS reads.
TEST(EnumTables, ExactTextsOnly) {
  for (const char* text : {"macos", "MacOS", " MACOS", "Macos"}) {
    EXPECT_FALSE(fromWire<PlatformEnum>(text).has_value()) << text;
  }
  // ClassificationGenericEnum uses uppercase wire strings, while Ext and
  // ClassificationSpecificEnum use lowercase ones, so "TEXT" and "PY" read only as the generic
  // enumeration.
  EXPECT_EQ(fromWire<ClassificationGenericEnum>("TEXT"), ClassificationGenericEnum::TEXT);
  EXPECT_FALSE(fromWire<ClassificationGenericEnum>("text").has_value());
  for (const char* text : {"TEXT", "PY"}) {
    EXPECT_FALSE(fromWire<Ext>(text).has_value()) << text;
    EXPECT_FALSE(fromWire<ClassificationSpecificEnum>(text).has_value()) << text;
  }
  EXPECT_FALSE(fromWire<OAuthTokenTokenTypeEnum>("bearer").has_value());
  EXPECT_FALSE(fromWire<ChallengedPKCEMethodEnum>("s256").has_value());
  // Each tracked event enumeration knows only its own sentence, not its key or identifier.
  using Created = TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum;
  // These strings are, in turn, another enumeration's sentence, a shortened key, the identifier,
  // an uppercase form and a blank-prefixed form.
  for (const char* text : {"a_format_was_created", "asset_created", "anAssetWasCreated",
                           "AN_ASSET_WAS_CREATED", " an_asset_was_created"}) {
    EXPECT_FALSE(fromWire<Created>(text).has_value()) << text;
  }
  // A near miss: "format" without "preview" is not this enumeration's sentence.
  EXPECT_FALSE(
      fromWire<TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum>(
          "an_asset_format_was_copied")
          .has_value());
}

// For these two enumerations name() gives the wire string ("class", "FIREFOX_ADDON_MV2"), not the
// "Type.identifier" text form.
TEST(EnumTables, NameGivesTheWireString) {
  for (Ext e : record::allMembers<Ext>()) EXPECT_EQ(name(e), wireOf(e));
  for (ApplicationNameEnum e : record::allMembers<ApplicationNameEnum>()) {
    EXPECT_EQ(name(e), wireOf(e));
  }
  EXPECT_EQ(name(ApplicationNameEnum::fIREFOXADDONMV2), "FIREFOX_ADDON_MV2");
  EXPECT_EQ(name(Ext::class_), "class");
}

// Every Ext maps to a specific classification with the same wire string and back again. Only the
// three onboarding members give an empty result from toExt.
TEST(EnumTables, ExtAndSpecificClassificationConvertByWireString) {
  for (Ext e : record::allMembers<Ext>()) {
    ClassificationSpecificEnum s = toClassificationSpecific(e);
    EXPECT_EQ(wireOf(s), wireOf(e));
    EXPECT_EQ(toExt(s), e);
  }
  std::vector<std::string_view> onlySpecific;
  for (ClassificationSpecificEnum s : record::allMembers<ClassificationSpecificEnum>()) {
    if (!toExt(s)) onlySpecific.push_back(wireOf(s));
  }
  EXPECT_EQ(onlySpecific,
            (std::vector<std::string_view>{"onboarding_1", "onboarding_2", "onboarding_3"}));
  EXPECT_FALSE(fromWire<Ext>("onboarding_1").has_value());
  // Not by position: they part at 103.
  EXPECT_EQ(toClassificationSpecific(Ext::rs), ClassificationSpecificEnum::rs);
  EXPECT_NE(position(Ext::rs), position(ClassificationSpecificEnum::rs));
}

// Unknown texts are dropped while order and duplicates are kept, so "nope" vanishes and "openid"
// appears twice. A JSON null gives an empty list; a null element or a non-list value throws
// TypeError.
TEST(EnumTables, ScopeListReaderDropsUnknownTexts) {
  EXPECT_TRUE(record::enumListFromJson<SeededPKCEScopeEnum>(Json()).empty());
  EXPECT_EQ(record::enumListFromJson<SeededPKCEScopeEnum>(
                parseJson(R"(["openid","nope","email","openid"])")),
            (std::vector<SeededPKCEScopeEnum>{SeededPKCEScopeEnum::openid,
                                              SeededPKCEScopeEnum::email,
                                              SeededPKCEScopeEnum::openid}));
  EXPECT_THROW(record::enumListFromJson<SeededPKCEScopeEnum>(parseJson(R"(["email",null])")),
               TypeError);
  EXPECT_THROW(record::enumListFromJson<SeededPKCEScopeEnum>(parseJson(R"("email")")),
               TypeError);
}

}  // namespace
}  // namespace kalvex::core

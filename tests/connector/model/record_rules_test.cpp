/*
 * Pins the read and write rules of single connector records through record::fromJson, toJson,
 * toString and hashOf, and through the registry's readers called by type name. One parameterized
 * table reads a JSON text by name and compares the serialized result with an expected text. A
 * second feeds bad inputs and checks which exception type comes out and which object a
 * DeserializationError carries. Further tests cover the text form of records, the tracking body of
 * a created asset, equality and hashing, and how UTC and local date texts are kept.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connector/model/local_api_client.h"
#include "connector/model/records.h"

namespace kalvex::connector {
namespace {

using record::fromJson;
using record::hashOf;
using record::toJson;
using record::toString;

// read parses and calls fromJson<R> directly; write gives the compact JSON of toJson, the text the
// expected strings are compared with.
template <class R>
R read(const char* text) {
  return fromJson<R>(parseJson(text));
}
template <class R>
std::string write(const R& r) {
  return dumpJson(toJson(r));
}

// Reads by type name without the serializer's wrapping, so each failure shows as raised.
std::any readByName(const std::string& name, const char* text) {
  // A name the registry lacks yields an empty reader; throwing here keeps it from being called, so
  // a misspelt name in a table row fails instead of reading.
  auto reader = LocalApiClient::codec().registry().reader(name);
  if (!reader) throw std::logic_error("unknown name " + name);
  return reader(parseJson(text));
}

// A JSON text read by name and written again.
struct RoundTrip {
  // Type name as registered, the JSON text fed to its reader, and the exact compact text serialize
  // must produce.
  const char* name;
  const char* input;
  const char* written;
};

class ConnectorRoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ConnectorRoundTrips, WritesBackWhatItUnderstood) {
  const auto& c = GetParam();
  // Writing follows the record's field table, so keys come out in table order and unknown keys
  // vanish: the first row reads platform, version, name, x and writes name, version, platform.
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(readByName(c.name, c.input))), c.written);
}

// Rows also pin write rules. A null reference, an empty websites list and an empty byte list are
// left out, yet an empty string is kept. An unknown text or a number in an optional enumeration
// drops it ("PY", 7). A date without a fraction is written with .000, and a +01:00 offset is moved
// to UTC, 05:06 becoming 04:06 with all six fraction digits kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorRoundTrips,
    ::testing::Values(
        RoundTrip{"SeededConnectorConnection",
                  R"({"application":{"platform":"MACOS","version":"1","name":"VS_CODE","x":1}})",
                  R"({"application":{"name":"VS_CODE","version":"1","platform":"MACOS"}})"},
        RoundTrip{"Reaction", R"({"save":false,"seed":{}})", R"({"save":false,"seed":{}})"},
        RoundTrip{"SeededConnectorCreation", "{}", "{}"},
        RoundTrip{"Context",
                  R"({"os":"o","application":{"id":"a","name":"OS_SERVER","version":"1",)"
                  R"("platform":"LINUX","onboarded":false,"privacy":"CLOSED"},)"
                  R"("health":{"os":{"id":"o","version":"2"}}})",
                  R"({"os":"o","application":{"id":"a","name":"OS_SERVER","version":"1",)"
                  R"("platform":"LINUX","onboarded":false,"privacy":"CLOSED"},)"
                  R"("health":{"os":{"id":"o","version":"2"}}})"},
        // Maps are always written; an empty object is a creation without an asset.
        RoundTrip{"Suggestion",
                  R"({"reuse":{"suggested":false,"assets":{"iterable":[]}},)"
                  R"("save":{"suggested":true},"target":{"seed":{},"vector":0},)"
                  R"("assets":{"iterable":[]}})",
                  R"({"reuse":{"suggested":false,"assets":{"iterable":[]}},)"
                  R"("save":{"suggested":true},"target":{"seed":{},"vector":0},)"
                  R"("assets":{"iterable":[]},"distribution":{}})"},
        RoundTrip{"CodeAnalysis", R"({"id":"c","analysis":"a","type":"CODE","tokenized":[]})",
                  R"({"type":"CODE","prediction":{},"similarity":{},"id":"c","analysis":"a"})"},
        RoundTrip{"CodeAnalysis",
                  R"({"type":"TEXT","prediction":{"b":1,"a":0.5},"id":"c","analysis":"a"})",
                  R"({"type":"TEXT","prediction":{"b":1,"a":0.5},"similarity":{},"id":"c",)"
                  R"("analysis":"a"})"},
        RoundTrip{"Assets", R"({"iterable":[]})", R"({"iterable":[]})"},
        RoundTrip{"FlattenedFormats", R"({"iterable":[]})", R"({"iterable":[]})"},
        RoundTrip{"ReferencedFormat", R"({"id":"f","reference":null})", R"({"id":"f"})"},
        RoundTrip{"SeededFormat", R"({"tags":[{"text":"t","asset":"a"}],"websites":[]})",
                  R"({"tags":[{"text":"t","asset":"a"}]})"},
        RoundTrip{"SeededFormat", "{}", "{}"},
        // An optional enumeration without a member reads as absent and is left out.
        RoundTrip{"SeededAssetTag", R"({"text":"t","mechanism":"manual"})", R"({"text":"t"})"},
        RoundTrip{"FragmentMetadata", R"({"ext":"PY"})", "{}"},
        RoundTrip{"FileMetadata", R"({"ext":7,"size":3})", R"({"size":3})"},
        RoundTrip{"TransferableBytes", R"({"raw":[]})", "{}"},
        RoundTrip{"TransferableString", R"({"raw":""})", R"({"raw":""})"},
        RoundTrip{"GroupedTimestamp", "{}", "{}"},
        RoundTrip{"GroupedTimestamp", R"({"value":"2021-03-04T05:06:07Z"})",
                  R"({"value":"2021-03-04T05:06:07.000Z"})"},
        RoundTrip{"GroupedTimestamp", R"({"value":"2021-03-04T05:06:07.123456+01:00"})",
                  R"({"value":"2021-03-04T04:06:07.123456Z"})"},
        // Tracking: unlisted keys, nulls and texts that are not the pair's wire string are
        // dropped; pair sets write in table order whatever order they were read in.
        RoundTrip{"SeededConnectorTracking", "{}", "{}"},
        RoundTrip{"SeededConnectorTracking", R"({"assets":{},"extra":1,"format":null})",
                  R"({"assets":{}})"},
        RoundTrip{"TrackedAssetEventIdentifierDescriptionPairs",
                  R"({"asset_created":"asset_created","asset_viewed":"an_asset_was_created"})",
                  "{}"},
        RoundTrip{"TrackedAssetEventIdentifierDescriptionPairs",
                  R"({"asset_deleted":"an_asset_was_deleted","asset_viewed":"an_asset_was_viewed"})",
                  R"({"asset_viewed":"an_asset_was_viewed","asset_deleted":"an_asset_was_deleted"})"},
        RoundTrip{"SeededTrackedSessionEvent", R"({"identifier_description_pair":{}})",
                  R"({"identifier_description_pair":{}})"},
        RoundTrip{"SeededTrackedKeyboardEvent", R"({"description":"d","shortcut":[]})",
                  R"({"description":"d","shortcut":[]})"},
        RoundTrip{"TrackedAssetsEventSearchMetadataResults", R"({"fuzzy":3,"exact":1.5})",
                  R"({"fuzzy":3,"exact":1.5})"},
        RoundTrip{"TrackedAssetEventCreationMetadataFile", R"({"drag_and_drop":true})",
                  R"({"drag_and_drop":true})"},
        RoundTrip{"TrackedAssetEventFormatReclassificationMetadata", "{}", "{}"}));

// How a bad input fails: the deserialization error carries the object being read (the nested
// one for a nested failure); a value of the wrong JSON kind is a TypeError; a bad date text a
// FormatError.
struct Failure {
  const char* name;
  const char* input;
  // Names the exception type the read must raise; the catch blocks below compare it with the one
  // caught.
  enum Kind { kMissing, kType, kFormat } kind;
  // The object a DeserializationError must hold, compared as compact JSON; left empty for the
  // other kinds.
  const char* carried;
};

class ConnectorReadFailures : public ::testing::TestWithParam<Failure> {};

// Each catch checks that the kind raised is the expected one; an exception of another type is not
// caught here and fails the test.
TEST_P(ConnectorReadFailures, FailWithTheRightKind) {
  const auto& c = GetParam();
  try {
    readByName(c.name, c.input);
    FAIL() << "read succeeded";
  } catch (const DeserializationError& e) {
    // ASSERT stops before reading e.object() when this row did not expect an absent value.
    ASSERT_EQ(c.kind, Failure::kMissing) << e.what();
    EXPECT_EQ(dumpJson(e.object()), c.carried);
  } catch (const TypeError& e) {
    // A TypeError carries no object, so only its kind is checked.
    EXPECT_EQ(c.kind, Failure::kType) << e.what();
  } catch (const FormatError& e) {
    ASSERT_EQ(c.kind, Failure::kFormat) << e.what();
    // rfind from position 0 can only match at the start, so this is a prefix check on the message.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid date format", 0), 0u);
  }
}

// Rows show where each failure lands. A required enumeration whose text is no wire string counts
// as absent, and the enclosing object is carried ("vs_code", "macos", "onboarding1"). A failure
// inside a nested record carries only that record, such as {"id":"f"} for a format's reference or
// {} for an empty session or reuse. A null required value is absent too. By contrast, 12.0 for
// size or 10.0 for value where whole numbers read, a string for a bool, or an object for a text is
// a TypeError.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorReadFailures,
    ::testing::Values(
        Failure{"SeededConnectorConnection",
                R"({"application":{"name":"vs_code","version":"1","platform":"MACOS"}})",
                Failure::kMissing, R"({"name":"vs_code","version":"1","platform":"MACOS"})"},
        // The first missing key in table order decides.
        Failure{"SeededTrackedApplication", R"({"platform":7})", Failure::kMissing,
                R"({"platform":7})"},
        Failure{"Font", R"({"size":12.0})", Failure::kType, ""},
        Failure{"Font", R"({"size":null})", Failure::kMissing, R"({"size":null})"},
        Failure{"Assets", "{}", Failure::kMissing, "{}"},
        Failure{"FlattenedTags", R"({"iterable":null})", Failure::kMissing,
                R"({"iterable":null})"},
        Failure{"AssetFormats", R"({"iterable":[]})", Failure::kMissing, R"({"iterable":[]})"},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"macos",)"
                R"("onboarded":true,"privacy":"OPEN"})",
                Failure::kMissing,
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"macos",)"
                R"("onboarded":true,"privacy":"OPEN"})"},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS",)"
                R"("onboarded":"yes","privacy":"OPEN"})",
                Failure::kType, ""},
        Failure{"Classification", R"({"generic":"CODE","specific":"onboarding1"})",
                Failure::kMissing, R"({"generic":"CODE","specific":"onboarding1"})"},
        Failure{"CodeAnalysis", R"({"type":"CODE","prediction":{"a":null},"id":"c","analysis":"a"})",
                Failure::kType, ""},
        Failure{"CodeAnalysis", R"({"type":"CODE","prediction":{"a":"x"},"id":"c","analysis":"a"})",
                Failure::kType, ""},
        Failure{"ByteDescriptor", R"({"value":10})", Failure::kMissing, R"({"value":10})"},
        Failure{"ByteDescriptor", R"({"value":10.0,"readable":"10 B"})", Failure::kType, ""},
        Failure{"GroupedTimestamp", R"({"value":"yesterday"})", Failure::kFormat, ""},
        Failure{"GroupedTimestamp", R"({"value":17})", Failure::kType, ""},
        Failure{"FlattenedAsset",
                R"({"id":"a","creator":"u","created":{},"updated":{},"formats":)"
                R"({"iterable":[{"id":"f","reference":{"id":"f"}}]},"preview":{"base":"f"},)"
                R"("original":"f","mechanism":"MANUAL"})",
                Failure::kMissing, R"({"id":"f"})"},
        Failure{"FlattenedAsset",
                R"({"id":"a","creator":"u","created":{},"updated":{},"formats":{"iterable":[]},)"
                R"("preview":{"base":"f"},"original":{"id":"f"},"mechanism":"MANUAL"})",
                Failure::kType, ""},
        Failure{"Tag",
                R"({"id":"t","text":"x","mechanism":"BY_HAND","asset":{},"created":{},)"
                R"("updated":{}})",
                Failure::kMissing,
                R"({"id":"t","text":"x","mechanism":"BY_HAND","asset":{},"created":{},)"
                R"("updated":{}})"},
        Failure{"SeededConnectorTracking", R"({"session":{}})", Failure::kMissing, "{}"},
        Failure{"SeededConnectorTracking",
                R"({"asset":{"identifier_description_pair":{"asset_created":"an_asset_was_created"}}})",
                Failure::kMissing,
                R"({"identifier_description_pair":{"asset_created":"an_asset_was_created"}})"},
        Failure{"SeededTrackedAssetEvent", R"({"id":5,"identifier_description_pair":{}})",
                Failure::kType, ""},
        Failure{"TrackedSessionEventIdentifierDescriptionPairs", R"({"session_active":1})",
                Failure::kType, ""},
        Failure{"SeededTrackedKeyboardEvent", R"({"description":"d"})", Failure::kMissing,
                R"({"description":"d"})"},
        // Elements of integer lists are checked when read, so a bad element fails at once.
        Failure{"SeededTrackedKeyboardEvent", R"({"description":"d","shortcut":[1,"a"]})",
                Failure::kType, ""},
        Failure{"TransferableBytes", R"({"raw":[1,2.5]})", Failure::kType, ""},
        Failure{"TrackedAssetEventFormatReclassificationMetadata", R"({"previous":{}})",
                Failure::kMissing, "{}"},
        Failure{"Reaction", R"({"save":"true","seed":{}})", Failure::kType, ""},
        Failure{"Reaction", R"({"save":true,"reuse":{},"seed":{}})", Failure::kMissing, "{}"}));

// The text form is Name[field=value, ...] over every field of the table, with ", " after each one,
// null for absent, enumerations as Type.identifier, nested records inline and dates as 2021-03-04
// 05:06:07.000Z with a space.
TEST(ConnectorRecords, TextFormsNameEveryFieldInTableOrder) {
  EXPECT_EQ(toString(read<Reaction>(R"({"save":true,"seed":{}})")),
            "Reaction[save=true, reuse=null, seed=SeededConnectorCreation[asset=null, ], ]");
  EXPECT_EQ(toString(read<Classification>(R"({"generic":"CODE","specific":"py"})")),
            "Classification[generic=ClassificationGenericEnum.CODE, "
            "specific=ClassificationSpecificEnum.py, ]");
  EXPECT_EQ(toString(read<Tags>(R"({"iterable":[]})")), "Tags[iterable=[], ]");
  EXPECT_EQ(toString(read<GroupedTimestamp>(R"({"value":"2021-03-04T05:06:07Z"})")),
            "GroupedTimestamp[value=2021-03-04 05:06:07.000Z, readable=null, ]");
  EXPECT_EQ(toString(read<OSHealth>(R"({"id":"o","version":"1"})")),
            "OSHealth[id=o, version=1, ]");
  TrackedAssetEventIdentifierDescriptionPairs created{
      .assetCreated = TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated};
  // A pair set built in code lists all nine fields, set or not, in table order.
  EXPECT_EQ(toString(created),
            "TrackedAssetEventIdentifierDescriptionPairs[assetCreated="
            "TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum.anAssetWasCreated, "
            "assetViewed=null, assetFormatCopied=null, assetFormatDownloaded=null, "
            "assetDeleted=null, assetDescriptionUpdated=null, assetNameUpdated=null, "
            "assetFormatGenericClassificationUpdated=null, "
            "assetFormatSpecificClassificationUpdated=null, ]");
}

// The record that the service posts after a create: only "asset", with only "asset_created".
TEST(ConnectorRecords, TheTrackingBodyOfACreatedAsset) {
  SeededConnectorTracking body{
      .asset = SeededTrackedAssetEvent{
          .id = "a1",
          .identifierDescriptionPair = TrackedAssetEventIdentifierDescriptionPairs{
              .assetCreated =
                  TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum::anAssetWasCreated}}};
  // Field names become snake_case keys on the wire and absent fields are left out.
  EXPECT_EQ(write(body),
            R"({"asset":{"id":"a1","identifier_description_pair":)"
            R"({"asset_created":"an_asset_was_created"}}})");
  // Reading null as this record gives one with every field absent, which writes as {} rather than
  // failing.
  EXPECT_EQ(write(fromJson<SeededConnectorTracking>(Json(nullptr))), "{}");
}

TEST(ConnectorRecords, EqualityAndHashFollowTheFields) {
  // Equal lists hash alike; order matters; an empty list adds nothing.
  auto k12 = read<SeededTrackedKeyboardEvent>(R"({"description":"d","shortcut":[1,2]})");
  auto k12b = read<SeededTrackedKeyboardEvent>(R"({"description":"d","shortcut":[1,2]})");
  auto k21 = read<SeededTrackedKeyboardEvent>(R"({"description":"d","shortcut":[2,1]})");
  EXPECT_EQ(k12, k12b);
  EXPECT_EQ(hashOf(k12), hashOf(k12b));
  EXPECT_FALSE(k12 == k21);
  auto m1 = read<SeededAssetMetadata>("{}");
  auto m2 = read<SeededAssetMetadata>(R"({"tags":[]})");
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(hashOf(m1), hashOf(m2));
  // Maps compare by entries in any order.
  auto a = read<CodeAnalysis>(R"({"type":"CODE","prediction":{"a":1,"b":2},"id":"c","analysis":"x"})");
  // The integer 1 and the double 1.0 count as the same prediction value, for equality and hash
  // alike.
  auto b = read<CodeAnalysis>(R"({"type":"CODE","prediction":{"b":2,"a":1.0},"id":"c","analysis":"x"})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  // Absent differs from present, also deep inside a nested record.
  auto r1 = read<Reaction>(R"({"save":true,"seed":{}})");
  auto r2 = read<Reaction>(R"({"save":true,"reuse":{"asset":"a"},"seed":{}})");
  EXPECT_FALSE(r1 == r2);
  // Builds a full Format whose nested asset differs only in its name, to show equality reaches two
  // levels down.
  auto asset = [](const char* name) {
    return std::string(R"({"id":"f","creator":"u","classification":{"generic":"CODE","specific":"py"},)"
                       R"("role":"ORIGINAL","ext":"py","application":{"id":"a","name":"VS_CODE",)"
                       R"("version":"1","platform":"MACOS","onboarded":true,"privacy":"OPEN"},)"
                       R"("asset":{"id":"a","name":")") +
           name +
           R"(","creator":"u","created":{},"updated":{},"formats":{"iterable":[]},)"
           R"("preview":{"base":"f"},"original":"f","mechanism":"MANUAL"},)"
           R"("bytes":{"value":1,"readable":"1 B"},"created":{},"updated":{}})";
  };
  EXPECT_FALSE(fromJson<Format>(parseJson(asset("x"))) == fromJson<Format>(parseJson(asset("y"))));
  EXPECT_EQ(fromJson<Format>(parseJson(asset("x"))), fromJson<Format>(parseJson(asset("x"))));
}

TEST(ConnectorRecords, DatesKeepWhetherTheyAreUtcOrLocal) {
  // With TZ set to UTC and applied by tzset, a local text and a Z text of the same wall time land
  // on the same micros, so only the utc flag tells them apart.
  setenv("TZ", "UTC", 1);
  tzset();
  auto local = read<GroupedTimestamp>(R"({"value":"2021-03-04T05:06:07"})");
  auto utc = read<GroupedTimestamp>(R"({"value":"2021-03-04T05:06:07Z"})");
  EXPECT_EQ(local.value->micros, utc.value->micros);
  EXPECT_FALSE(local == utc);
  // A bare date is local midnight, with or without hyphens, written as its UTC instant.
  auto day = read<GroupedTimestamp>(R"({"value":"2021-03-04"})");
  EXPECT_EQ(day, read<GroupedTimestamp>(R"({"value":"20210304"})"));
  EXPECT_FALSE(day.value->utc);
  // Under TZ=UTC local midnight is also 00:00 UTC, so the written form ends T00:00:00.000Z.
  EXPECT_EQ(write(day), R"({"value":"2021-03-04T00:00:00.000Z"})");
}

}  // namespace
}  // namespace kalvex::connector

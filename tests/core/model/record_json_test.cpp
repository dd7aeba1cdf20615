// JSON forms of the core records: fixtures of every record, presence classes, the departures
// from snake case and from the default presence rules, and which failure each bad input gives.
// Cases go through the codec by type name, which reads and writes exactly as the records do.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/record_fixtures.h"
#include "core/model/core_types.h"
#include "core/model/local_api_client.h"

namespace kalvex::core {
namespace {

// The fixture directory sits under the test data root given at build time and holds one JSON file
// per core record.
const std::string kDir = std::string(KALVEX_TEST_DATA) + "/core";

// Every record in the CoreRecords type list is read from its fixture and written back through the
// client's codec. The test name states that the output must match the fixture unchanged.
TEST(CoreFixtures, EveryRecordReadsAndWritesItsFixtureBackUnchanged) {
  testing::expectFixtureRoundTrips(CoreRecords{}, kDir, LocalApiClient::codec());
}

// The TypeList argument only carries the pack for deduction. Each record type adds its kTypeName
// to the set.
template <class... Rs>
std::set<std::string> recordNames(record::TypeList<Rs...>) {
  return {std::string(Rs::kTypeName)...};
}

// File stems, with extensions ignored, must match the record type names exactly. This catches a
// fixture without a record and a record without a fixture.
TEST(CoreFixtures, OneFixturePerRecord) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    files.insert(entry.path().stem().string());
  }
  EXPECT_EQ(files, recordNames(CoreRecords{}));
  // The set of names equals the set of stems, so this count also fixes the number of distinct
  // record names.
  EXPECT_EQ(files.size(), 117u);
}

// Reads `input` as `type` and writes it back; `output` null means unchanged.
struct RoundTrip {
  // A record type name, which the codec looks up to choose the record.
  const char* type;
  // JSON text to read.
  const char* input;
  // Expected written text; null means the output must equal the input text.
  const char* output;
};

class CoreRoundTrips : public ::testing::TestWithParam<RoundTrip> {};

// deserialize returns the record in a std::any and serialize writes it back. The dumped text is
// compared exactly, so expected outputs list keys in the record's field order, whatever order the
// input used.
TEST_P(CoreRoundTrips, WritesWhatThePresenceRulesSay) {
  const auto& c = GetParam();
  std::any value = LocalApiClient::deserialize(parseJson(c.input), c.type);
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(value)), c.output ? c.output : c.input);
}

// Cases showing the presence rules. Keys are reordered to field order. Nulls, default-empty lists
// and unknown optional enumeration texts are dropped, while required lists are kept even when
// empty. Code analysis maps come back as {}. Timestamps are converted to UTC with milliseconds,
// unless they already carry microseconds. Unknown PKCE scope entries and extra parameters are
// dropped, leaving an empty map. Distribution keys follow table order. Because a type repeats,
// each test name joins the type with its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoreRoundTrips,
    ::testing::Values(
        // Default-empty lists are not written; required lists always are.
        RoundTrip{"TransferableBytes", R"({"raw":[],"base64":null})", "{}"},
        RoundTrip{"TransferableBytes", R"({"raw":[1,2,255]})", nullptr},
        RoundTrip{"TransferableString", R"({"data_url":"d","raw":"r","base64_url":"u","base64":"b"})",
                  R"({"raw":"r","base64":"b","base64_url":"u","data_url":"d"})"},
        RoundTrip{"FileFormat", R"({"string":{"raw":"s"},"bytes":{"raw":[1]}})",
                  R"({"bytes":{"raw":[1]},"string":{"raw":"s"}})"},
        RoundTrip{"FragmentFormat", R"({"metadata":{"ext":"py"},"bytes":{},"string":{}})",
                  R"({"string":{},"bytes":{},"metadata":{"ext":"py"}})"},
        RoundTrip{"FileMetadata", R"({"name":"a","ext":"PY","size":3})", R"({"name":"a","size":3})"},
        RoundTrip{"FileMetadata", R"({"ext":7})", "{}"},
        // The code analysis maps read as empty maps, so they come back.
        RoundTrip{"CodeAnalysis", R"({"type":"CODE","id":"c","analysis":"a"})",
                  R"({"type":"CODE","prediction":{},"similarity":{},"id":"c","analysis":"a"})"},
        RoundTrip{"CodeAnalysis",
                  R"({"type":"CODE","prediction":{"py":1,"js":0.25},"similarity":null,"id":"c","analysis":"a"})",
                  R"({"type":"CODE","prediction":{"py":1,"js":0.25},"similarity":{},"id":"c","analysis":"a"})"},
        RoundTrip{"Application",
                  R"({"privacy":"OPEN","onboarded":false,"platform":"MACOS","version":"1","name":"VS_CODE","id":"a"})",
                  R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS","onboarded":false,"privacy":"OPEN"})"},
        RoundTrip{"Session", R"({"id":"s","opened":{},"closed":null})", R"({"id":"s","opened":{}})"},
        RoundTrip{"Notification", R"({"id":7})", nullptr},
        RoundTrip{"VersionSyncResponse", R"({"serVer":"2","minVer":"1"})", nullptr},
        RoundTrip{"GroupedTimestamp", R"({"value":"2024-01-02T03:04:05Z"})",
                  R"({"value":"2024-01-02T03:04:05.000Z"})"},
        RoundTrip{"GroupedTimestamp", R"({"value":"2024-01-02T04:04:05+01:00","readable":"now"})",
                  R"({"value":"2024-01-02T03:04:05.000Z","readable":"now"})"},
        RoundTrip{"GroupedTimestamp", R"({"value":"2024-01-02T03:04:05.678901Z"})", nullptr},
        RoundTrip{"GroupedTimestamp", "{}", nullptr},
        RoundTrip{"ReferencedAsset", R"({"id":"a","reference":null})", R"({"id":"a"})"},
        RoundTrip{"FlattenedFormats", R"({"iterable":[]})", nullptr},
        RoundTrip{"FlattenedPreview", R"({"base":"b"})", nullptr},
        RoundTrip{"Tags", R"({"iterable":[]})", nullptr},
        RoundTrip{"Shares", R"({"iterable":[]})", nullptr},
        RoundTrip{"Formats", R"({"iterable":[]})", nullptr},
        RoundTrip{"FormatsMetrics", R"({"iterable":[]})", nullptr},
        RoundTrip{"FormatMetric", R"({"generic":"CODE","specific":"py","identifiers":[]})", nullptr},
        RoundTrip{"OrderedMetrics", R"({"ordered":["c","a","b"]})", nullptr},
        RoundTrip{"Users", R"({"iterable":[]})", "{}"},
        RoundTrip{"Users", "{}", nullptr},
        RoundTrip{"ReturnedUserProfile", "{}", nullptr},
        // A profile read from a map has no placeholder addresses.
        RoundTrip{"UserProfile", R"({"aesthetics":{"font":{"size":16},"theme":{"dark":true}},"id":"u"})",
                  R"({"id":"u","aesthetics":{"theme":{"dark":true},"font":{"size":16}}})"},
        RoundTrip{"Seed", R"({"type":"SEEDED_ASSET"})", nullptr},
        RoundTrip{"SeededFormat", R"({"websites":[],"tags":null})", "{}"},
        RoundTrip{"SeededAssetMetadata", R"({"tags":null,"websites":[]})", "{}"},
        RoundTrip{"SeededTag", R"({"text":"t","asset":"a","mechanism":"manual"})",
                  R"({"text":"t","asset":"a"})"},
        RoundTrip{"SeededDidozErudeAsset", R"({"ext":"nope","format":{}})", R"({"format":{}})"},
        RoundTrip{"SeededMacOSAsset", R"({"value":"v"})", nullptr},
        // Identity provider records: "oAuth", "isSocial" and the bare dates.
        RoundTrip{"Auth0", R"({"domain":"d","client":"c","audience":"a","redirects":{},"oAuth":{}})",
                  nullptr},
        RoundTrip{"Auth0Identity", R"({"isSocial":true})", nullptr},
        RoundTrip{"Auth0User", "{}", nullptr},
        RoundTrip{"Auth0User", R"({"identities":[],"blocked_for":null})", "{}"},
        RoundTrip{"Auth0User", R"({"created_at":"2024-01-02T04:04:05+01:00","last_login":"2024-01-02T03:04:05.678Z"})",
                  R"({"created_at":"2024-01-02T03:04:05.000Z","last_login":"2024-01-02T03:04:05.678Z"})"},
        RoundTrip{"OAuthToken",
                  R"({"access_token":"t","token_type":"Bearer","expires_in":60,"scope":"s"})", nullptr},
        // PKCE: the scope list drops unknown texts; optional enumerations without translation.
        RoundTrip{"SeededPKCE",
                  R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","screen_hint":"login","scope":["openid","nope","email"],"client_id":"i"})",
                  R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","scope":["openid","email"],"client_id":"i"})"},
        RoundTrip{"SeededPKCE",
                  R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","scope":[],"client_id":"i","ADDITIONAL_PARAMETERS":{"access_type":"online"}})",
                  R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","scope":[],"client_id":"i","ADDITIONAL_PARAMETERS":{}})"},
        RoundTrip{"PKCE", "{}", nullptr},
        RoundTrip{"TokenizedPKCE",
                  R"({"grant_type":"refresh_token","client_id":"c","code":"x","redirect_uri":"r","code_verifier":"v"})",
                  nullptr},
        // Classifier outputs: distribution keys only when set, in table order.
        RoundTrip{"LanguageClassifierDistribution", R"({"py":0.5,"js":0.25})", R"({"js":0.25,"py":0.5})"},
        RoundTrip{"LanguageClassifierPriorReturnable", R"({"top5SortedDesc":[],"top5Colours":[]})", nullptr},
        RoundTrip{"IsCodeReturnable", R"({"is_code":true,"probability":1})", nullptr},
        RoundTrip{"SearchedAssets", R"({"iterable":[],"suggested":0,"exact":2.5})", nullptr},
        RoundTrip{"InteractedAsset", "{}", nullptr},
        RoundTrip{"InteractedAssetInteractions", R"({"viewed":"v"})", nullptr},
        RoundTrip{"InteractedAssetInteractions", R"({"viewed":"v","touched":false})", nullptr},
        // Tracked events: " format" with its blank; unknown texts under known keys are dropped.
        RoundTrip{"TrackedAssetEventIdentifierDescriptionPairs", R"({"asset_created":"an_asset_was_created"})",
                  nullptr},
        RoundTrip{"TrackedAssetEventIdentifierDescriptionPairs",
                  R"({"asset_viewed":"an_asset_was_created","other":1})", "{}"},
        RoundTrip{"TrackedFormatEventIdentifierDescriptionPairs",
                  R"({"format_partially_copied":"if_a_format_was_partially_copied","format_copied":"if_a_format_was_entirely_copied"})",
                  R"({"format_copied":"if_a_format_was_entirely_copied","format_partially_copied":"if_a_format_was_partially_copied"})"},
        RoundTrip{"TrackedFormatEvent",
                  R"({" format":{"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"BOTH","ext":"py","asset":"a","fragment":false,"file":true},"identifier_description_pair":{}})",
                  nullptr},
        RoundTrip{"TrackedAsset",
                  R"({"id":"a","name":"n","formats":[],"created":{},"updated":{}})", nullptr},
        RoundTrip{"TrackedAssetEvent",
                  R"({"asset":{"id":"a","name":"n","formats":[],"created":{},"updated":{}},"identifier_description_pair":{},"metadata":{}})",
                  nullptr},
        RoundTrip{"TrackedAssetEventCreationMetadataClipboard", R"({"keyboard":false})", nullptr},
        RoundTrip{"TrackedApplicationUpdate",
                  R"({"current":{"id":"a","name":"ATOM_PACKAGE","version":"1","platform":"LINUX"}})", nullptr},
        RoundTrip{"TrackedKeyboardEvent", R"({"description":"d","shortcut":[]})", nullptr}),
    [](const auto& info) { return std::string(info.param.type) + "_" + std::to_string(info.index); });

// The kind of exception a bad input should raise. Deserialization and format errors come wrapped
// in ApiError, while type errors come out of deserialize directly.
enum class Kind { kDeserialization, kType, kFormat };

// Reading `input` as `type` fails with `kind`; a deserialization error carries `carried`.
struct Failure {
  // Record type name passed to the codec.
  const char* type;
  const char* input;
  Kind kind;
  // The JSON object the DeserializationError should hold; null means the whole input. When a
  // nested record fails, this is the inner object, such as Share's empty asset.
  const char* carried;
};

class CoreReadFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(CoreReadFailures, RaiseTheRightKindWithTheRightObject) {
  const auto& c = GetParam();
  try {
    // The input must throw. FAIL runs only if deserialize returns normally.
    LocalApiClient::deserialize(parseJson(c.input), c.type);
    FAIL() << "no failure";
  } catch (const ApiError& e) {
    // Exceptions arrive wrapped by the codec; the inner one is the record's own failure.
    ASSERT_EQ(e.code(), 500);
    try {
      // Rethrowing the stored exception lets the handlers below match it by its own type. An inner
      // exception of any other type escapes and fails the test.
      std::rethrow_exception(e.inner());
    } catch (const DeserializationError& inner) {
      ASSERT_EQ(c.kind, Kind::kDeserialization) << inner.what();
      // The object held is the one given to the record that failed, for example the reference
      // object of a ReferencedFormat.
      EXPECT_EQ(dumpJson(inner.object()), c.carried ? c.carried : c.input);
    } catch (const FormatError& inner) {
      // Raised for text that does not parse as its field's form, such as a timestamp written as
      // words.
      EXPECT_EQ(c.kind, Kind::kFormat) << inner.what();
    }
  } catch (const TypeError& e) {
    // A JSON value of the wrong kind, such as a string where a boolean or number is expected, or a
    // fraction for an integer field.
    EXPECT_EQ(c.kind, Kind::kType) << e.what();
  }
}

// Short names to keep the case table compact.
constexpr auto D = Kind::kDeserialization;
constexpr auto T = Kind::kType;
constexpr auto F = Kind::kFormat;

// Failure cases. A missing required field, or an enumeration text that does not exactly match a
// known value (case and spacing count), gives a deserialization error. A JSON value of the wrong
// kind, such as a string for a boolean, null inside a list, or a fraction for an integer, gives a
// type error. Unparsable dates give a format error. A failure inside a nested record carries that
// nested object. Test names join the type with its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoreReadFailures,
    ::testing::Values(
        Failure{"ByteDescriptor", R"({"value":3})", D, nullptr},
        Failure{"Classification", R"({"generic":"CODE","specific":"python"})", D, nullptr},
        Failure{"Classification", R"({"generic":"text","specific":"py"})", D, nullptr},
        Failure{"CodeAnalysis", R"({"type":"CODE","prediction":{"py":null},"id":"c","analysis":"a"})", T,
                nullptr},
        Failure{"CodeAnalysis", R"({"type":"CODE","prediction":[],"id":"c","analysis":"a"})", T, nullptr},
        Failure{"Application",
                R"({"id":"a","name":"VSCODE","version":"1","platform":"MACOS","onboarded":true,"privacy":"OPEN"})",
                D, nullptr},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS","onboarded":true,"privacy":"open"})",
                D, nullptr},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":" MACOS","onboarded":true,"privacy":"OPEN"})",
                D, nullptr},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":3,"onboarded":true,"privacy":"OPEN"})",
                D, nullptr},
        Failure{"Application",
                R"({"id":"a","name":"VS_CODE","version":"1","platform":"MACOS","onboarded":"yes","privacy":"OPEN"})",
                T, nullptr},
        Failure{"Notification", R"({"title":"t"})", D, nullptr},
        Failure{"VersionSyncResponse", R"({"server":"2","minver":"1"})", D, nullptr},
        Failure{"Session", R"({"id":"s","opened":{"value":"soon"}})", F, nullptr},
        Failure{"ReferencedFormat", R"({"id":"f","reference":{"id":"f","creator":"c"}})", D,
                R"({"id":"f","creator":"c"})"},
        Failure{"FlattenedFormats", "{}", D, nullptr},
        Failure{"FlattenedFormats", R"({"iterable":null})", D, nullptr},
        Failure{"FlattenedAnalysis", R"({"code":{"type":"CODE","id":"c","analysis":"a"},"format":"f"})", D,
                nullptr},
        Failure{"FlattenedOCRAnalysis", R"({"id":"o","raw":{"id":"r"},"version":"1","image":"i"})", D,
                nullptr},
        Failure{"Tags", "{}", D, nullptr},
        Failure{"Tags", R"({"iterable":null})", D, nullptr},
        Failure{"Share", R"({"id":"s","user":"u","asset":{}})", D, R"({})"},
        Failure{"Assets", "{}", D, nullptr},
        Failure{"Formats", R"({"iterable":"x"})", T, nullptr},
        Failure{"Seed", R"({"type":1})", T, nullptr},
        Failure{"Seed", R"({"type":"SEEDED_THING"})", D, nullptr},
        Failure{"SeededAsset", R"({"application":{}})", D, R"({})"},
        Failure{"UserProfile", R"({"id":"u","aesthetics":{"theme":{"dark":true}}})", D,
                R"({"theme":{"dark":true}})"},
        Failure{"Font", R"({"size":"16"})", T, nullptr},
        Failure{"Auth0", R"({"domain":"d","client":"c","audience":"a","redirects":{}})", D, nullptr},
        Failure{"Auth0", R"({"user":[],"domain":"d"})", T, nullptr},
        Failure{"Auth0User", R"({"user_metadata":{"cloud_key":"k"}})", D, R"({"cloud_key":"k"})"},
        Failure{"Auth0User", R"({"created_at":"not a date"})", F, nullptr},
        Failure{"Auth0User", R"({"created_at":5})", T, nullptr},
        Failure{"OAuthToken", R"({"access_token":"t","token_type":"bearer","expires_in":1,"scope":"s"})", D,
                nullptr},
        Failure{"OAuthToken", R"({"access_token":"t","token_type":1,"expires_in":1,"scope":"s"})", T, nullptr},
        Failure{"OAuthToken", R"({"access_token":"t","token_type":"Bearer","expires_in":1.5,"scope":"s"})", T,
                nullptr},
        Failure{"ChallengedPKCE", R"({"state":"s","nonce":"n","challenge":"c","method":"s256","verifier":"v"})",
                D, nullptr},
        Failure{"SeededPKCE",
                R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","client_id":"i"})",
                D, nullptr},
        Failure{"SeededPKCE",
                R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","scope":["openid",null],"client_id":"i"})",
                T, nullptr},
        Failure{"SeededPKCE",
                R"({"response_type":"code","state":"s","nonce":"n","code_challenge":"c","code_challenge_method":"S256","prompt":1,"scope":[],"client_id":"i"})",
                T, nullptr},
        Failure{"ResultedPKCE", R"({"code":"c"})", D, nullptr},
        Failure{"FormatMetric", R"({"generic":"CODE","specific":"python","identifiers":[]})", D, nullptr},
        Failure{"FormatMetric", R"({"generic":"CODE","specific":"py","identifiers":[1]})", T, nullptr},
        Failure{"OrderedMetrics", "{}", D, nullptr},
        Failure{"IsCodeReturnable", R"({"is_code":true})", D, nullptr},
        Failure{"IsCodeReturnable", R"({"is_code":"true","probability":1})", T, nullptr},
        Failure{"OCRReturnable", R"({"text":"t","hocr_text":"h","mean_confidence":71.0})", T, nullptr},
        Failure{"SearchedAsset", R"({"asset":{},"exact":"yes","score":1,"match":"TITLE"})", D, R"({})"},
        Failure{"AssetReclassification", R"({"ext":"python","asset":{}})", D, nullptr},
        Failure{"AssetReclassification", R"({"ext":"py","asset":{"creator":"c"}})", D, R"({"creator":"c"})"},
        Failure{"TrackedFormatEvent", R"({"format":{},"identifier_description_pair":{}})", D, nullptr},
        Failure{"TrackedAssetEventIdentifierDescriptionPairs", R"({"asset_viewed":1})", T, nullptr},
        Failure{"TrackedAssetEventCreationMetadataFile", R"({"keyboard":"yes"})", T, nullptr},
        Failure{"TrackedAsset", R"({"id":"a","name":"n","created":{},"updated":{}})", D, nullptr},
        Failure{"TrackedFormatEvent",
                R"({" format":{"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"MAIN","ext":"py","asset":"a","fragment":false,"file":true},"identifier_description_pair":{}})",
                D,
                R"({"id":"f","classification":{"generic":"CODE","specific":"py"},"role":"MAIN","ext":"py","asset":"a","fragment":false,"file":true})"},
        Failure{"TrackedUserProfile", R"({"id":"u","granularity":"ANONYMOUS"})", D, nullptr},
        Failure{"TrackedUserProfile", R"({"id":"u","username":"n","granularity":"anonymous"})", D, nullptr},
        Failure{"TrackedKeyboardEvent", R"({"description":"d"})", D, nullptr},
        Failure{"TrackedKeyboardEvent", R"({"description":"d","shortcut":[1.5]})", T, nullptr}),
    [](const auto& info) { return std::string(info.param.type) + "_" + std::to_string(info.index); });

}  // namespace
}  // namespace kalvex::core

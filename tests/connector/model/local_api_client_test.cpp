/*
 * Exercises LocalApiClient, which reads and writes values by type name through one registry. Tests
 * cover the registered names, lenient primitive reads, null under any name, enumeration, List<...>
 * and Map<String, ...> names, record reader failures, string bodies through deserializeFromString,
 * and serialize over mixed values. Several failures come back as ApiError code 500 "Exception
 * during deserialization." holding the cause as an inner exception_ptr, which expectInner rethrows
 * to check its type. A TypeError passes through unwrapped.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connector/model/local_api_client.h"
#include "connector/model/records.h"

namespace kalvex::connector {
namespace {

// The failure the serializer wraps, one level down.
std::exception_ptr innerOf(const ApiError& e) { return e.inner(); }

template <class E>
void expectInner(const ApiError& outer) {
  ASSERT_TRUE(innerOf(outer));
  try {
    // Rethrowing is the only way to learn the type behind an exception_ptr; the empty catch
    // accepts E.
    std::rethrow_exception(innerOf(outer));
  } catch (const E&) {
  } catch (const std::exception& other) {
    ADD_FAILURE() << "inner failure is " << other.what();
  }
}

std::any deserialize(const char* json, const char* name) {
  return LocalApiClient::deserialize(parseJson(json), name);
}

TEST(ConnectorLocalApiClient, RegistryListsEveryName) {
  const auto& names = LocalApiClient::codec().registry().names();
  // Four primitive names, the 85 records and 8 + 29 further names; comparing with the set's size
  // catches a name registered twice.
  EXPECT_EQ(names.size(), 4u + 85u + 8u + 29u);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const char* name :
       {"String", "int", "bool", "double", "Context", "UserProfile", "Aesthetics", "Theme", "Font",
        "GroupedTimestamp", "SeededConnectorTracking", "TrackedAssetsEventSearchMetadataResults",
        "ApplicationNameEnum", "Ext", "Role", "ClassificationSpecificEnum",
        "TrackedAssetsEventIdentifierDescriptionPairsAssetsSearchedEnum",
        "TrackedSessionEventIdentifierDescriptionPairsSessionOnboardingCompletedEnum"}) {
    EXPECT_TRUE(unique.count(name)) << name;
  }
}

TEST(ConnectorLocalApiClient, PrimitiveNames) {
  // Primitive reads accept either JSON form: a quoted "42" reads as int and a bare 5 as double.
  EXPECT_EQ(std::any_cast<int64_t>(deserialize(R"("42")", "int")), 42);
  EXPECT_EQ(std::any_cast<int64_t>(deserialize("42", "int")), 42);
  EXPECT_EQ(std::any_cast<double>(deserialize("5", "double")), 5.0);
  EXPECT_EQ(std::any_cast<double>(deserialize(R"("2.5")", "double")), 2.5);
  // A quoted "TRUE" reads true while the number 1 reads false; String keeps the JSON text of any
  // scalar, so 2.0 keeps its ".0".
  EXPECT_TRUE(std::any_cast<bool>(deserialize(R"("TRUE")", "bool")));
  EXPECT_FALSE(std::any_cast<bool>(deserialize("1", "bool")));
  EXPECT_EQ(std::any_cast<std::string>(deserialize("5", "String")), "5");
  EXPECT_EQ(std::any_cast<std::string>(deserialize("true", "String")), "true");
  EXPECT_EQ(std::any_cast<std::string>(deserialize("2.0", "String")), "2.0");
  try {
    deserialize(R"("abc")", "int");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 500);
    EXPECT_EQ(e.message(), "Exception during deserialization.");
    expectInner<FormatError>(e);
  }
  EXPECT_THROW(deserialize("2.0", "int"), ApiError);
}

TEST(ConnectorLocalApiClient, NullIsNullUnderAnyName) {
  // Null gives an empty any even for a name the registry lacks.
  EXPECT_FALSE(deserialize("null", "NoSuchType").has_value());
  EXPECT_FALSE(deserialize("null", "Asset").has_value());
  EXPECT_FALSE(LocalApiClient::deserializeFromString("null", "Asset").has_value());
}

TEST(ConnectorLocalApiClient, EnumerationNames) {
  EXPECT_EQ(std::any_cast<PlatformEnum>(deserialize(R"("IOS")", "PlatformEnum")), PlatformEnum::IOS);
  // For PlatformEnum a wrong case or a number gives an empty any; the event-name enumeration below
  // gives empty for an unknown string but raises TypeError for a number.
  EXPECT_FALSE(deserialize(R"("ios")", "PlatformEnum").has_value());
  EXPECT_FALSE(deserialize("5", "PlatformEnum").has_value());
  EXPECT_FALSE(deserialize(R"("x")", "TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum")
                   .has_value());
  EXPECT_THROW(deserialize("5", "TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum"),
               TypeError);
}

TEST(ConnectorLocalApiClient, ListAndMapForms) {
  const char* tags =
      R"([{"id":"t","text":"x","mechanism":"MANUAL","asset":{"id":"a","creator":"u",)"
      R"("created":{},"updated":{},"formats":{"iterable":[]},"preview":{"base":"f"},)"
      R"("original":"f","mechanism":"MANUAL"},"created":{},"updated":{}},null])";
  // The null element stays in the list as an empty any, so both entries remain.
  auto list = std::any_cast<std::vector<std::any>>(deserialize(tags, "List<Tag>"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::any_cast<Tag>(list[0]).text.get(), "x");
  EXPECT_FALSE(list[1].has_value());
  // Nested list names are read level by level; the inner "1" reads as int 1.
  auto nested = std::any_cast<std::vector<std::any>>(deserialize(R"([["1"],[]])", "List<List<int>>"));
  EXPECT_EQ(std::any_cast<int64_t>(std::any_cast<std::vector<std::any>>(nested[0])[0]), 1);

  try {
    // Without a space after the comma the name is not recognized, and that failure itself arrives
    // wrapped in the outer ApiError.
    deserialize(tags, "Map<String,Tag>");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message(), "Exception during deserialization.");
    try {
      std::rethrow_exception(e.inner());
    } catch (const ApiError& inner) {
      EXPECT_EQ(inner.message(), "Could not find a suitable class for deserialization");
    }
  }
  const char* map = R"({"b":{"suggested":true},"a":{"suggested":false}})";
  // With the space, a parsed map still fails through deserialize, but deserializeFromString reads
  // it keeping key order b then a and writes the same text back.
  EXPECT_THROW(deserialize(map, "Map<String, SaveSuggestion>"), ApiError);
  auto read = std::any_cast<record::OrderedMap<std::any>>(
      LocalApiClient::deserializeFromString(map, "Map<String, SaveSuggestion>"));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.begin()->first, "b");
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(read)), map);
  // A failing element is wrapped once per level.
  try {
    // The null required field gives an outer ApiError, an inner ApiError, and the
    // DeserializationError under that.
    deserialize(R"([{"suggested":null}])", "List<SaveSuggestion>");
    FAIL();
  } catch (const ApiError& e) {
    try {
      std::rethrow_exception(e.inner());
    } catch (const ApiError& inner) {
      EXPECT_EQ(inner.message(), "Exception during deserialization.");
      expectInner<DeserializationError>(inner);
    }
  }
}

TEST(ConnectorLocalApiClient, RecordFailuresThroughTheSerializer) {
  try {
    // Reaction without "seed" fails as a DeserializationError under a 500.
    deserialize(R"({"save":true})", "Reaction");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 500);
    expectInner<DeserializationError>(e);
  }
  // A value of the wrong kind passes unwrapped.
  EXPECT_THROW(deserialize(R"([1])", "Reaction"), TypeError);
  EXPECT_THROW(deserialize(R"({"save":"yes","seed":{}})", "Reaction"), TypeError);
  try {
    deserialize("{}", "DateTime");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message(), "Exception during deserialization.");
  }
}

TEST(ConnectorLocalApiClient, FromStringKeepsStringBodiesAndRefusesBadJson) {
  // The type name is trimmed, and a String body is returned verbatim, quotes included, even when
  // it is not JSON; a record name with bad JSON raises FormatError unwrapped.
  EXPECT_EQ(std::any_cast<std::string>(
                LocalApiClient::deserializeFromString(R"("done")", " String ")),
            R"("done")");
  EXPECT_EQ(std::any_cast<std::string>(LocalApiClient::deserializeFromString("not json", "String")),
            "not json");
  EXPECT_THROW(LocalApiClient::deserializeFromString("{not json", "Reaction"), FormatError);
  auto r = std::any_cast<Reaction>(
      LocalApiClient::deserializeFromString(R"({"save":true,"seed":{}})", "Reaction"));
  EXPECT_TRUE(r.save.get());
}

TEST(ConnectorLocalApiClient, SerializeWritesAnyValue) {
  // An empty any writes null; fromMicros(1'000'123, true) is 1 s and 123 µs after the epoch,
  // written as 00:00:01.000123Z.
  std::vector<std::any> mixed{std::any{}, DateTime::fromMicros(1'000'123, true), Ext::class_,
                              std::string("s"), int64_t{3}, 2.5, true};
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(mixed)),
            R"([null,"1970-01-01T00:00:01.000123Z","class","s",3,2.5,true])");
  record::OrderedMap<Role> roles{{"z", Role::BOTH}, {"a", Role::ORIGINAL}};
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(roles)), R"({"z":"BOTH","a":"ORIGINAL"})");
  EXPECT_EQ(dumpJson(LocalApiClient::serialize(Theme{.dark = true})), R"({"dark":true})");
  // An empty optional writes null, but a Theme with its field unset cannot be written at all.
  EXPECT_EQ(LocalApiClient::serialize(std::optional<Theme>{}), Json(nullptr));
  EXPECT_THROW(LocalApiClient::serialize(Theme{}), FieldNotSetError);
}

}  // namespace
}  // namespace kalvex::connector

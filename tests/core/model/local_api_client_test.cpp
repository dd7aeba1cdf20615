// The core type-name codec: names it knows, primitives, list and map forms, failures and their
// wrapping, and parameter texts.
#include <gtest/gtest.h>

#include <set>

#include "core/model/core_types.h"
#include "core/model/local_api_client.h"

namespace kalvex::core {
namespace {

using C = LocalApiClient;

// Parses the JSON text and decodes it under the given type name.
std::any read(const char* json, std::string_view type) {
  return C::deserialize(parseJson(json), type);
}

template <class T>
T as(const std::any& v) {
  // The pointer form of any_cast yields null on a type mismatch. The thrown message names the held
  // type, which makes a wrong decode readable in test output.
  const T* p = std::any_cast<T>(&v);
  if (!p) throw std::runtime_error(std::string("holds ") + v.type().name());
  return *p;
}

// The failure inside the codec's wrapper (one level).
std::exception_ptr innerOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 500);
    EXPECT_EQ(e.message(), "Exception during deserialization.");
    return e.inner();
  }
  ADD_FAILURE() << "no API error";
  return nullptr;
}

// Rethrows p and requires type E. An empty message skips the text comparison.
template <class E>
void expectInner(const std::exception_ptr& p, std::string_view message = {}) {
  ASSERT_TRUE(p);
  try {
    std::rethrow_exception(p);
  } catch (const E& e) {
    if (!message.empty()) {
      // A wrapper's what() adds its inner failure's text; its message is the fixed one.
      if constexpr (std::is_base_of_v<ApiError, E>) {
        EXPECT_EQ(e.message(), message);
      } else {
        EXPECT_EQ(std::string(e.what()), message);
      }
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other failure: " << e.what();
  }
}

// 160 distinct names, with the four primitives first in this order.
TEST(LocalApiClient, KnowsEveryNameOnce) {
  const auto& names = C::codec().registry().names();
  EXPECT_EQ(names.size(), 160u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 160u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"String", "int", "bool", "double"}));
  for (const char* name : {"Asset", "Users", "PKCE", "SeededPKCEADDITIONALPARAMETERS",
                           "SeededDidozErudeAsset", "TrackedFormatEvent", "Ext", "Role",
                           "TrackedUserProfileGranularityEnum", "OAuthTokenTokenTypeEnum"}) {
    // A null reader means the codec could not decode that name at all.
    EXPECT_NE(C::codec().registry().reader(name), nullptr) << name;
  }
}

TEST(LocalApiClient, NullIsNullUnderAnyName) {
  // A JSON null gives an empty result under any name, even one the registry does not know.
  EXPECT_FALSE(C::deserialize(Json(), "NoSuchType").has_value());
  EXPECT_FALSE(C::deserialize(Json(), "Asset").has_value());
  EXPECT_FALSE(C::deserializeFromString("null", "Map<String,Asset>").has_value());
}

TEST(LocalApiClient, Primitives) {
  // From text, "String" keeps the body as-is, quotes included. From parsed JSON, a string gives
  // its contents, numbers and booleans give their text, and lists or maps render unquoted as "[1,
  // a, {k: 2.0}]".
  EXPECT_EQ(as<std::string>(C::deserializeFromString(R"("quoted")", "String")), R"("quoted")");
  EXPECT_EQ(as<std::string>(read(R"("x")", "String")), "x");
  EXPECT_EQ(as<std::string>(read("3", "String")), "3");
  EXPECT_EQ(as<std::string>(read("2.5", "String")), "2.5");
  EXPECT_EQ(as<std::string>(read("true", "String")), "true");
  EXPECT_EQ(as<std::string>(read(R"([1,"a",{"k":2.0}])", "String")), "[1, a, {k: 2.0}]");

  EXPECT_EQ(as<int64_t>(read("42", "int")), 42);
  // int accepts a numeric string but rejects 2.0 and non-numeric text.
  EXPECT_EQ(as<int64_t>(read(R"("42")", "int")), 42);
  expectInner<FormatError>(innerOf([] { read("2.0", "int"); }));
  expectInner<FormatError>(innerOf([] { read(R"("forty")", "int"); }));

  EXPECT_EQ(as<bool>(read("true", "bool")), true);
  // "TRUE" reads as true, but the number 1 reads as false.
  EXPECT_EQ(as<bool>(read(R"("TRUE")", "bool")), true);
  EXPECT_EQ(as<bool>(read("1", "bool")), false);

  EXPECT_EQ(as<double>(read("3", "double")), 3.0);
  EXPECT_EQ(as<double>(read(R"("2.5")", "double")), 2.5);
  EXPECT_EQ(as<double>(read("0.25", "double")), 0.25);
  expectInner<FormatError>(innerOf([] { read(R"("much")", "double"); }));
}

TEST(LocalApiClient, Enumerations) {
  EXPECT_EQ(as<PlatformEnum>(read(R"("MACOS")", "PlatformEnum")), PlatformEnum::MACOS);
  // PlatformEnum reads an unknown text or a number as no value, while SeedTypeEnum throws
  // TypeError on a number.
  EXPECT_FALSE(read(R"("macos")", "PlatformEnum").has_value());
  EXPECT_FALSE(read("5", "PlatformEnum").has_value());
  EXPECT_EQ(as<SeedTypeEnum>(read(R"("SEEDED_ASSET")", "SeedTypeEnum")), SeedTypeEnum::ASSET);
  EXPECT_FALSE(read(R"("ASSET")", "SeedTypeEnum").has_value());
  EXPECT_THROW(read("5", "SeedTypeEnum"), TypeError);
  EXPECT_EQ(as<Ext>(read(R"("class")", "Ext")), Ext::class_);
}

TEST(LocalApiClient, ListAndMapForms) {
  const char* tag =
      R"({"id":"t","text":"x","mechanism":"MANUAL","asset":{"id":"a","creator":"c","created":{},)"
      R"("updated":{},"formats":{"iterable":[]},"preview":{"base":"f"},"original":"f",)"
      R"("mechanism":"MANUAL"},"created":{},"updated":{}})";
  // The list's null element stays as an empty any at its position, and serializing gives back the
  // same JSON.
  std::string list = std::string("[") + tag + ",null]";
  auto items = as<std::vector<std::any>>(C::deserialize(parseJson(list), "List<Tag>"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(as<Tag>(items[0]).id.get(), "t");
  EXPECT_FALSE(items[1].has_value());
  EXPECT_EQ(dumpJson(C::serialize(items)), dumpJson(parseJson(list)));
  // The map form applied to a JSON list fails with the "suitable class" message.
  expectInner<ApiError>(innerOf([&] { C::deserialize(parseJson(list), "Map<String,Tag>"); }),
                        "Could not find a suitable class for deserialization");

  auto nested = as<std::vector<std::any>>(read(R"([["a"],[]])", "List<List<String>>"));
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(as<std::string>(as<std::vector<std::any>>(nested[0])[0]), "a");

  // Key order is kept as written, so "b" stays first and the map serializes back unchanged.
  std::string map = std::string(R"({"b":)") + tag + R"(,"a":)" + tag + "}";
  auto byKey = as<record::OrderedMap<std::any>>(C::deserializeFromString(map, "Map<String, Tag>"));
  ASSERT_EQ(byKey.size(), 2u);
  EXPECT_EQ(byKey.begin()->first, "b");
  EXPECT_EQ(dumpJson(C::serialize(byKey)), dumpJson(parseJson(map)));
  // Blanks are removed only when reading from text.
  expectInner<ApiError>(innerOf([&] { C::deserialize(parseJson(map), "Map<String, Tag>"); }));
  // DateTime is not a name the codec reads, even though serialize writes DateTime values.
  expectInner<ApiError>(innerOf([] { read(R"({"value":"2024-01-02T03:04:05Z"})", "DateTime"); }),
                        "Could not find a suitable class for deserialization");
}

TEST(LocalApiClient, FailuresAreWrappedAtEveryLevelButErrorsPass) {
  // A record's deserialization error, wrapped once, keeping the record's object.
  std::exception_ptr inner = innerOf([] { read(R"({"id":"x"})", "Asset"); });
  try {
    std::rethrow_exception(inner);
  } catch (const DeserializationError& e) {
    EXPECT_EQ(dumpJson(e.object()), R"({"id":"x"})");
  }
  // One more wrapper per list level.
  std::exception_ptr outer = innerOf([] { read(R"([{"id":"x"}])", "List<Asset>"); });
  expectInner<ApiError>(outer, "Exception during deserialization.");
  try {
    std::rethrow_exception(outer);
  } catch (const ApiError& e) {
    expectInner<DeserializationError>(e.inner());
  }
  // Errors are not wrapped.
  EXPECT_THROW(read(R"([{"id":"x"}])", "Asset"), TypeError);
  EXPECT_THROW(read(R"("x")", "Asset"), TypeError);
  EXPECT_THROW(read(R"({"is_code":"yes","probability":1})", "IsCodeReturnable"), TypeError);
  // A malformed body is the decoder's format error, unwrapped.
  EXPECT_THROW(C::deserializeFromString("{", "Asset"), FormatError);
}

TEST(LocalApiClient, Serialize) {
  // Converted to UTC with milliseconds and a Z suffix: 04:04:05.678+01:00 becomes 03:04:05.678Z.
  DateTime at = DateTime::parseIso("2024-01-02T04:04:05.678+01:00");
  EXPECT_EQ(C::serialize(at), "2024-01-02T03:04:05.678Z");
  EXPECT_EQ(C::serialize(Ext::class_), "class");
  EXPECT_EQ(C::serialize(ApplicationNameEnum::fIREFOXADDONMV2), "FIREFOX_ADDON_MV2");
  // An empty optional becomes JSON null. The ordered map keeps "z" before "a", and the whole
  // number 1 is written as 1.
  EXPECT_EQ(C::serialize(std::optional<int64_t>{}), Json());
  EXPECT_EQ(dumpJson(C::serialize(std::vector<Role>{Role::BOTH, Role::PREVIEW})),
            R"(["BOTH","PREVIEW"])");
  record::OrderedMap<record::Number> scores{{"z", 1}, {"a", 0.5}};
  EXPECT_EQ(dumpJson(C::serialize(scores)), R"({"z":1,"a":0.5})");
  EXPECT_EQ(dumpJson(C::serialize(FlattenedPreview{.base = "b"})), R"({"base":"b"})");
}

TEST(LocalApiClient, ParameterToString) {
  // Colons in a DateTime are percent-encoded, while plain strings pass through unencoded, colon
  // and slash included.
  EXPECT_EQ(C::parameterToString(DateTime::parseIso("2024-01-02T03:04:05.678Z")),
            "2024-01-02T03%3A04%3A05.678Z");
  EXPECT_EQ(C::parameterToString(std::string("a b:c/d")), "a b:c/d");
  EXPECT_EQ(C::parameterToString(int64_t{42}), "42");
  EXPECT_EQ(C::parameterToString(2.5), "2.5");
  EXPECT_EQ(C::parameterToString(true), "true");
  EXPECT_EQ(C::parameterToString(PlatformEnum::MACOS), "MACOS");
  EXPECT_EQ(C::parameterToString(Ext::class_), "class");
  EXPECT_EQ(C::parameterToString(FlattenedPreview{.base = "b"}), R"({"base":"b"})");
  EXPECT_EQ(C::parameterToString(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
  // An empty optional and an empty any both give no text. A DateTime inside an any is formatted
  // the same way, with milliseconds padded to .000.
  EXPECT_EQ(C::parameterToString(std::optional<std::string>{}), std::nullopt);
  EXPECT_EQ(C::parameterToString(std::any{}), std::nullopt);
  EXPECT_EQ(C::parameterToString(std::any(DateTime::parseIso("2024-01-02T03:04:05Z"))),
            "2024-01-02T03%3A04%3A05.000Z");
}

}  // namespace
}  // namespace kalvex::core

/*
 * Tests the converters that turn enumerations, classifications, previews, aesthetics, user
 * metadata, identity lists, arrays and number maps into JSON text for the store, and read that
 * text back. Each test pairs mapToSql output with what mapFromSql reads. They also fix which odd
 * inputs read as absent or fall back to a default shape, and which throw FormatError, TypeError or
 * DeserializationError.
 */
#include <gtest/gtest.h>

#include "database/converters/converters.h"
#include "database/tables/moor_users.h"

namespace kalvex::database {
namespace {

using core::MechanismEnum;

// Enumerations are stored with their JSON quotes included. That is why the bare MANUAL at the end
// of this test is not JSON and throws FormatError, while quoted text reads normally.
TEST(Converters, EnumerationsAreJsonStringLiterals) {
  EXPECT_EQ(MechanismConverter::mapToSql(MechanismEnum::MANUAL), "\"MANUAL\"");
  EXPECT_EQ(MechanismConverter::mapFromSql("\"AUTOMATIC\""), MechanismEnum::AUTOMATIC);
  EXPECT_EQ(PrivacyConverter::mapFromSql("\"CLOSED\""), core::PrivacyEnum::CLOSED);
  EXPECT_EQ(ClassificationGenericConverter::mapToSql(core::ClassificationGenericEnum::CODE), "\"CODE\"");
  // Valid JSON without a translation reads as absent; text that is not JSON fails.
  for (const char* stored : {"\"MANUALLY\"", "3", "true", "null"}) {
    // Each stored value is valid JSON but no known mechanism name: a misspelled name, a number, a
    // boolean and null. All four give an empty optional rather than an error.
    SCOPED_TRACE(stored);
    EXPECT_FALSE(MechanismConverter::mapFromSql(stored).has_value());
  }
  EXPECT_THROW(MechanismConverter::mapFromSql("MANUAL"), FormatError);
}

TEST(Converters, ClassificationIsAnObjectWithGenericFirst) {
  core::Classification c;
  c.generic = core::ClassificationGenericEnum::CODE;
  c.specific = core::ClassificationSpecificEnum::py;
  // Writing puts generic before specific. The read just below gives the keys in the other order
  // and still matches, so reading does not depend on key order.
  EXPECT_EQ(ClassificationConverter::mapToSql(c), R"({"generic":"CODE","specific":"py"})");
  EXPECT_TRUE(record::equals(*ClassificationConverter::mapFromSql(R"({"specific":"py","generic":"CODE"})"), c));
  try {
    ClassificationConverter::mapFromSql(R"({"generic":"CODE","specific":"klingon"})");
    FAIL() << "an unknown specific classification must fail the read";
  } catch (const DeserializationError& e) {
    // The error carries the parsed object, so the caller can see which field held the unknown
    // value.
    EXPECT_EQ(e.object()["specific"], "klingon");
  }
  // A JSON array where an object is expected throws TypeError, unlike an unknown value, which
  // throws DeserializationError.
  EXPECT_THROW(ClassificationConverter::mapFromSql("[1]"), TypeError);
}

TEST(Converters, PreviewFallsBackToTheWholeStoredText) {
  struct Case {
    std::string stored, base;
    std::optional<std::string> overlay;
  };
  // Only an object whose base is a string splits into base and overlay. A bare id, an object
  // lacking base, a non-string base, or text that is not JSON all read as a preview whose base is
  // the whole stored text. For example, {"base":7} comes back with base equal to the full string
  // {"base":7}.
  for (const auto& c : std::vector<Case>{{"6f1c", "6f1c", std::nullopt},
                                        {R"({"base":"a","overlay":"b"})", "a", "b"},
                                        {R"({"base":"a"})", "a", std::nullopt},
                                        {R"({"overlay":"b"})", R"({"overlay":"b"})", std::nullopt},
                                        {R"({"base":7})", R"({"base":7})", std::nullopt},
                                        {"{not json", "{not json", std::nullopt}}) {
    SCOPED_TRACE(c.stored);
    auto p = FlattenedPreviewConverter::mapFromSql(c.stored);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->base, c.base);
    EXPECT_EQ(p->overlay, c.overlay);
  }
  core::FlattenedPreview p;
  p.base = "a";
  // An absent overlay is left out of the written object rather than written as null.
  EXPECT_EQ(FlattenedPreviewConverter::mapToSql(p), R"({"base":"a"})");
}

TEST(Converters, AestheticsAndUserMetadata) {
  // Reading needs every part of the aesthetics object: the default writes both theme and font, and
  // an object without font is refused.
  EXPECT_EQ(AestheticsConverter::mapToSql(defaultAesthetics()), R"({"theme":{"dark":true},"font":{"size":16}})");
  EXPECT_THROW(AestheticsConverter::mapFromSql(R"({"theme":{"dark":true}})"), DeserializationError);
  // Snake_case keys map to the camelCase fields. global_id is required, as the last line shows,
  // while cloud_key alone is not enough.
  auto m = UserMetadataConverter::mapFromSql(R"({"global_id":"g","cloud_key":"k"})");
  EXPECT_EQ(*m->globalId, "g");
  EXPECT_EQ(m->cloudKey, "k");
  EXPECT_THROW(UserMetadataConverter::mapFromSql(R"({"cloud_key":"k"})"), DeserializationError);
}

TEST(Converters, IdentitiesKeepOrderAndReadNullElements) {
  // A null element keeps its position and reads as an identity with every field empty. Written
  // back it becomes an empty object, so the list keeps its length.
  auto list = Auth0IdentitiesConverter::mapFromSql(R"([{"provider":"github","access_token":"t"},null])");
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].provider, "github");
  EXPECT_EQ((*list)[0].accessToken, "t");
  EXPECT_FALSE((*list)[1].provider.has_value());
  EXPECT_EQ(Auth0IdentitiesConverter::mapToSql(*list), R"([{"provider":"github","access_token":"t"},{}])");
  EXPECT_THROW(Auth0IdentitiesConverter::mapFromSql(R"({"provider":"x"})"), TypeError);
}

TEST(Converters, ListsAndMaps) {
  EXPECT_EQ(StringArrayConverter::mapToSql({}), "[]");
  EXPECT_EQ(*StringArrayConverter::mapFromSql("[]"), std::vector<std::string>{});
  // Elements that are not strings are kept as their JSON text: 1 becomes "1" and null becomes
  // "null".
  EXPECT_EQ(*StringArrayConverter::mapFromSql(R"([1,"x",null])"), (std::vector<std::string>{"1", "x", "null"}));
  EXPECT_THROW(StringArrayConverter::mapFromSql(R"({"a":1})"), TypeError);

  EXPECT_EQ(IntArrayConverter::mapToSql({1, 2, 3}), "[1,2,3]");
  // Numeric strings are accepted ("4" gives 4), but a fraction or null throws FormatError.
  EXPECT_EQ(*IntArrayConverter::mapFromSql(R"(["4",5])"), (std::vector<int64_t>{4, 5}));
  EXPECT_THROW(IntArrayConverter::mapFromSql("[1.5]"), FormatError);
  EXPECT_THROW(IntArrayConverter::mapFromSql("[null]"), FormatError);

  // Each number remembers whether it was written as an integer. So 0.93 reads as a double, 1 as an
  // integer, and writing back gives the same text.
  auto map = StringNumMapConverter::mapFromSql(R"({"js":0.93,"ts":1})");
  ASSERT_TRUE(map);
  EXPECT_FALSE(map->find("js")->isInteger());
  EXPECT_EQ(map->find("js")->asDouble(), 0.93);
  EXPECT_TRUE(map->find("ts")->isInteger());
  EXPECT_EQ(StringNumMapConverter::mapToSql(*map), R"({"js":0.93,"ts":1})");
  record::OrderedMap<record::Number> integral{{"py", record::Number(1.0)}};
  // A Number built from the double 1.0 is not integral, so it is written as 1.0 rather than 1.
  EXPECT_EQ(StringNumMapConverter::mapToSql(integral), R"({"py":1.0})");
  EXPECT_THROW(StringNumMapConverter::mapFromSql(R"({"js":"high"})"), TypeError);
}

}  // namespace
}  // namespace kalvex::database

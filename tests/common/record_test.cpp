/*
 * Tests the record layer. Each record type lists its fields with a JSON key, an optional printed
 * name and options, and the generic fromJson, toJson, toString, equality, hashOf, copyWith and
 * appendJson work from that list. The tests fix which keys are written, and that key order and
 * number kinds survive a round trip. They also fix which exception each bad input raises and what
 * it carries, and how absent maps and unset optionals count for equality and hashing. Further
 * tests cover recursion through Box and check that appendJson writes the tree writer's bytes
 * exactly. The last tests cover the JSON parser's depth limit, bytes after a NUL, and compact byte
 * lists.
 */
#include "common/record/record.h"

#include <gtest/gtest.h>

#include "common/record/json_text.h"

#include "common/json_byte_lists.h"

namespace kalvex::testing_records {
using namespace kalvex::record;
using record::operator==;

enum class Colour { RED, DARK_BLUE };
// DARK_BLUE is written to JSON as DARK_BLUE but prints as dARKBLUE, as the toString check below
// expects.
inline constexpr EnumTable<Colour, 2> kColourTable{
    "Colour", {{{Colour::RED, "RED", "RED"}, {Colour::DARK_BLUE, "DARK_BLUE", "dARKBLUE"}}}};
constexpr const auto& enumTable(Colour) { return kColourTable; }
KALVEX_CHECK_ENUM_ORDER(kColourTable);

struct Leaf {
  Required<std::string> id;
  // An optional integer: a count written with a fraction or an exponent (71.0, 1e2) raises
  // TypeError.
  std::optional<int64_t> count;
  static constexpr std::string_view kTypeName = "Leaf";
  static constexpr auto fields() {
    return std::tuple{field(&Leaf::id, "id"), field(&Leaf::count, "count")};
  }
};

struct Sample {
  Required<std::string> userId;
  std::optional<Colour> colour;
  Required<Colour> kind;
  std::vector<Leaf> leaves;
  Required<std::vector<std::string>> names;
  // A missing scores key reads as an empty map. A record with no map differs, in both equality and
  // hash, from one holding an empty map.
  std::optional<OrderedMap<Number>> scores;
  std::optional<Number> weight;
  std::optional<DateTime> at;
  std::optional<Leaf> leaf;
  // Listed with kStrictEnumString, so a number for this key raises TypeError.
  std::optional<Colour> strict;
  std::optional<bool> flag;
  static constexpr std::string_view kTypeName = "Sample";
  static constexpr auto fields() {
    // The third argument is the printed name: userId prints as userId but is keyed user_id in
    // JSON.
    return std::tuple{field(&Sample::userId, "user_id", "userId"),
                      field(&Sample::colour, "colour"),
                      field(&Sample::kind, "kind"),
                      field(&Sample::leaves, "leaves"),
                      field(&Sample::names, "names"),
                      field(&Sample::scores, "scores"),
                      field(&Sample::weight, "weight"),
                      field(&Sample::at, "at"),
                      field(&Sample::leaf, "leaf"),
                      field(&Sample::strict, "strict", "", kStrictEnumString),
                      field(&Sample::flag, "flag")};
  }
};

// Two record types that refer to each other through the value box.
struct Ping;
struct Pong {
  Required<std::string> id;
  std::optional<Box<Ping>> ping;
  static constexpr std::string_view kTypeName = "Pong";
  // Defined after Ping so that Ping is complete when Pong's field list is built.
  static constexpr auto fields();
};
struct Ping {
  Required<std::string> id;
  std::optional<Box<Pong>> pong;
  static constexpr std::string_view kTypeName = "Ping";
  static constexpr auto fields() {
    return std::tuple{field(&Ping::id, "id"), field(&Ping::pong, "pong")};
  }
};
constexpr auto Pong::fields() {
  return std::tuple{field(&Pong::id, "id"), field(&Pong::ping, "ping")};
}

}  // namespace kalvex::testing_records

namespace kalvex {
namespace {
using namespace testing_records;
using record::copyWith;
using record::fromJson;
using record::hashOf;
using record::toJson;
using record::toString;

Json parse(const char* text) { return parseJson(text); }

TEST(Record, WritesRequiredAlwaysAndOptionalOnlyWhenSet) {
  Sample s{.userId = "u", .kind = Colour::RED, .names = std::vector<std::string>{}};
  EXPECT_EQ(dumpJson(toJson(s)), R"({"user_id":"u","kind":"RED","names":[]})");
  // Reading back fills scores with an empty map, so back differs from s until scores is reset.
  Sample back = fromJson<Sample>(toJson(s));
  EXPECT_TRUE(back.leaves.empty());
  ASSERT_TRUE(back.scores.has_value());  // a missing map reads as an empty map
  EXPECT_TRUE(back.scores->empty());
  EXPECT_FALSE(back == s);
  back.scores.reset();
  EXPECT_EQ(back, s);
  EXPECT_EQ(hashOf(back), hashOf(s));
}

TEST(Record, RoundTripKeepsKeyOrderAndNumberKinds) {
  const char* text =
      R"({"user_id":"u","colour":"DARK_BLUE","kind":"RED","leaves":[{"id":"a","count":2}],)"
      R"("names":["x"],"scores":{"b":1,"a":2.5},"weight":3.0,"at":"2024-01-02T03:04:05.678Z",)"
      R"("leaf":{"id":"z"},"flag":false})";
  Sample s = fromJson<Sample>(parse(text));
  // Written back byte for byte: keys keep their order, the map keeps b before a, and 3.0 stays a
  // fraction instead of becoming 3.
  EXPECT_EQ(dumpJson(toJson(s)), text);
  // Printing uses printed names (userId, dARKBLUE), prints unset optionals as null, and ends every
  // record with ", ]".
  EXPECT_EQ(toString(s),
            "Sample[userId=u, colour=Colour.dARKBLUE, kind=Colour.RED, leaves=[Leaf[id=a, count=2, "
            "]], names=[x], scores={b: 1, a: 2.5}, weight=3.0, at=2024-01-02 03:04:05.678Z, "
            "leaf=Leaf[id=z, count=null, ], strict=null, flag=false, ]");
}

struct FailureCase {
  const char* name;
  const char* input;
  // The exception the input must raise.
  enum { kDeserialization, kType, kFormat } kind;
  const char* carried;  // the object the deserialization error carries
};

class RecordFailures : public ::testing::TestWithParam<FailureCase> {};

// The carried object is checked only for a DeserializationError; for the other kinds, carried
// stays empty.
TEST_P(RecordFailures, RaisesTheRightKind) {
  const auto& c = GetParam();
  try {
    fromJson<Sample>(parse(c.input));
    FAIL() << "no failure";
  } catch (const DeserializationError& e) {
    ASSERT_EQ(c.kind, FailureCase::kDeserialization) << e.what();
    // The carried object is the one in which the key failed: the whole input at top level, or the
    // nested object for a failing nested record.
    EXPECT_EQ(dumpJson(e.object()), c.carried);
    // The message names the key but never prints the object.
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
  } catch (const TypeError& e) {
    EXPECT_EQ(c.kind, FailureCase::kType) << e.what();
  } catch (const FormatError& e) {
    EXPECT_EQ(c.kind, FailureCase::kFormat) << e.what();
  }
}

// In the "earlier missing key" case, user_id is missing and names holds a number. Missing user_id
// is reported because it comes before names in the field list.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFailures,
    ::testing::Values(
        FailureCase{"missing", R"({"kind":"RED","names":[],"p":"secret"})",
                    FailureCase::kDeserialization, R"({"kind":"RED","names":[],"p":"secret"})"},
        FailureCase{"null", R"({"user_id":null,"kind":"RED","names":[]})",
                    FailureCase::kDeserialization, R"({"user_id":null,"kind":"RED","names":[]})"},
        FailureCase{"unknown required enum", R"({"user_id":"u","kind":"red","names":[]})",
                    FailureCase::kDeserialization, R"({"user_id":"u","kind":"red","names":[]})"},
        FailureCase{"required list missing", R"({"user_id":"u","kind":"RED"})",
                    FailureCase::kDeserialization, R"({"user_id":"u","kind":"RED"})"},
        FailureCase{"string holding a number", R"({"user_id":7,"kind":"RED","names":[]})",
                    FailureCase::kType, ""},
        FailureCase{"earlier missing key wins over later type", R"({"kind":"RED","names":7})",
                    FailureCase::kDeserialization, R"({"kind":"RED","names":7})"},
        FailureCase{"nested carries nested object",
                    R"({"user_id":"u","kind":"RED","names":[],"leaf":{"count":1}})",
                    FailureCase::kDeserialization, R"({"count":1})"},
        FailureCase{"map with null value",
                    R"({"user_id":"u","kind":"RED","names":[],"scores":{"a":1,"b":null}})",
                    FailureCase::kType, ""},
        FailureCase{"integer refuses fraction",
                    R"({"user_id":"u","kind":"RED","names":[],"leaf":{"id":"a","count":71.0}})",
                    FailureCase::kType, ""},
        FailureCase{"integer refuses exponent",
                    R"({"user_id":"u","kind":"RED","names":[],"leaf":{"id":"a","count":1e2}})",
                    FailureCase::kType, ""},
        FailureCase{"strict enum refuses a number",
                    R"({"user_id":"u","kind":"RED","names":[],"strict":3})", FailureCase::kType, ""},
        FailureCase{"bad date", R"({"user_id":"u","kind":"RED","names":[],"at":"yesterday"})",
                    FailureCase::kFormat, ""},
        FailureCase{"date must be text", R"({"user_id":"u","kind":"RED","names":[],"at":5})",
                    FailureCase::kType, ""}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // an underscore; "unknown required enum" becomes "unknown_required_enum".
      std::string n = info.param.name;
      for (auto& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(Record, OptionalEnumWithoutTranslationIsAbsent) {
  // The same unknown text that fails the required kind leaves an optional enumeration absent
  // instead.
  Sample s = fromJson<Sample>(parse(R"({"user_id":"u","colour":"red","kind":"RED","names":[]})"));
  EXPECT_FALSE(s.colour.has_value());
}

TEST(Record, ReadFromNullHoldsDefaultsAndUnsetRequiredFieldsFail) {
  Sample s = fromJson<Sample>(Json());
  EXPECT_TRUE(s.leaves.empty());
  // Unlike reading an object, reading null does not fill scores with an empty map.
  EXPECT_FALSE(s.scores.has_value());
  EXPECT_EQ(s, s);  // a record equals itself, even with unset fields
  EXPECT_THROW(toJson(s), FieldNotSetError);
  EXPECT_THROW(toString(s), FieldNotSetError);
  EXPECT_THROW(hashOf(s), FieldNotSetError);
  EXPECT_THROW((void)s.userId.get(), FieldNotSetError);
}

TEST(Record, EqualityAndHashRules) {
  auto read = [](const char* t) { return fromJson<Sample>(parseJson(t)); };
  Sample base = read(R"({"user_id":"u","kind":"RED","names":[],"weight":3})");
  Sample frac = read(R"({"user_id":"u","kind":"RED","names":[],"weight":3.0})");
  EXPECT_EQ(base, frac);  // 3 == 3.0
  EXPECT_EQ(hashOf(base), hashOf(frac));

  Sample noMap = base;
  noMap.scores.reset();
  EXPECT_NE(noMap, base);  // absent map vs empty map
  EXPECT_NE(hashOf(noMap), hashOf(base));

  Sample a = read(R"({"user_id":"u","kind":"RED","names":[],"scores":{"a":1,"b":2}})");
  // Key order and 2 against 2.0 matter neither to equality nor to the hash.
  Sample b = read(R"({"user_id":"u","kind":"RED","names":[],"scores":{"b":2.0,"a":1}})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));

  Sample withFlag = base;
  // Setting flag to false is still a change, since present differs from absent.
  withFlag.flag = false;
  EXPECT_NE(withFlag, base);  // absent vs present
  // An empty required list adds nothing to the hash.
  Sample listed = base;
  listed.names = std::vector<std::string>{"x"};
  EXPECT_NE(hashOf(listed), hashOf(base));
}

TEST(Record, EnumerationListDropsUnknownTexts) {
  // In a list of enumerations, an unknown text is dropped instead of raising, so GREEN leaves just
  // RED.
  EXPECT_EQ(record::ValueCodec<std::vector<Colour>>::read(parse(R"(["RED","GREEN"])"), "x"),
            std::vector<Colour>{Colour::RED});
}

TEST(Record, ListFromJson) {
  // Null reads as an empty list; a null element becomes a record with id unset, and a number
  // element raises TypeError.
  EXPECT_TRUE(record::listFromJson<Leaf>(Json()).empty());
  auto list = record::listFromJson<Leaf>(parse(R"([{"id":"a"},null])"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[1].id.isSet());
  EXPECT_THROW(record::listFromJson<Leaf>(parse(R"([1])")), TypeError);
}

TEST(Record, CopyWithSharesNothingAndFillsMaps) {
  Sample s = fromJson<Sample>(parse(R"({"user_id":"u","kind":"RED","names":["n"]})"));
  s.scores.reset();
  // Even with no change, the copy fills an absent map with an empty one.
  Sample c = copyWith(s);
  EXPECT_TRUE(c.scores.has_value());  // an absent map becomes an empty map
  // The change is applied only to the copy, so s keeps "u".
  Sample changed = copyWith(s, [](Sample& x) { x.userId = "v"; });
  EXPECT_EQ(*changed.userId, "v");
  EXPECT_EQ(*s.userId, "u");
}

TEST(Record, RecursiveTypesThroughTheBox) {
  Ping p{.id = "p1", .pong = Pong{.id = "q1", .ping = Ping{.id = "p2"}}};
  // Box copies what it holds, so changing the copy's pong leaves p's pong as it was.
  Ping copy = p;
  (*copy.pong)->id = "changed";
  EXPECT_EQ((*p.pong)->id.get(), "q1");
  const char* text = R"({"id":"p1","pong":{"id":"q1","ping":{"id":"p2"}}})";
  EXPECT_EQ(dumpJson(toJson(p)), text);
  EXPECT_EQ(fromJson<Ping>(parse(text)), p);
  EXPECT_EQ(toString(p), "Ping[id=p1, pong=Pong[id=q1, ping=Ping[id=p2, pong=null, ], ], ]");
}

// The text written straight from a record is the tree's text, byte for byte: escapes, every
// UTF-8 length, number kinds, maps, empty lists and boxes; text that is not UTF-8 and numbers
// that are not finite fail as the tree's writer fails.
TEST(Record, TextWrittenDirectlyIsTheTreesText) {
  auto direct = [](const auto& r) {
    std::string out;
    record::appendJson(r, out);
    return out;
  };
  // Covers the empty string, every JSON escape, control bytes including NUL, and UTF-8 sequences
  // of each length.
  const std::vector<std::string> texts{
      "",
      "plain",
      "quote \" backslash \\ slash / tab \t newline \n return \r feed \f back \b",
      std::string("nul \0 bell \x07 escape \x1b unit \x1f delete \x7f", 37),
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf",
  };
  for (const auto& text : texts) {
    Sample s{.userId = text,
             .kind = Colour::DARK_BLUE,
             .leaves = {Leaf{.id = text, .count = -7}, Leaf{.id = "b"}},
             .names = std::vector<std::string>{text, "n"},
             .scores = OrderedMap<Number>{{text, Number(1)},          {"b", Number(2.5)},
                                          {"c", Number(3.0)},          {"d", Number(0.1)},
                                          {"e", Number(-0.0)},         {"f", Number(5e-324)},
                                          {"g", Number(1.7976931348623157e308)}, {"h", Number(-123456.789e-20)},
                                          {"i", Number(0.30000000000000004)}, {"j", Number(1e21)}},
             .weight = Number(1e300),
             .at = DateTime::parseIso("2024-01-02T03:04:05.678Z"),
             .leaf = Leaf{.id = "z", .count = INT64_MIN},
             .flag = true};
    EXPECT_EQ(direct(s), dumpJson(toJson(s))) << text;
  }
  // A present but empty map together with an empty required list.
  Sample empty{.userId = "u", .kind = Colour::RED, .names = std::vector<std::string>{}, .scores = OrderedMap<Number>{}};
  EXPECT_EQ(direct(empty), dumpJson(toJson(empty)));
  Ping boxed{.id = "p1", .pong = Pong{.id = "q1", .ping = Ping{.id = "p2"}}};
  EXPECT_EQ(direct(boxed), dumpJson(toJson(boxed)));

  // Byte sequences that are not valid UTF-8; both writers must raise Json::type_error.
  for (const char* bad : {"\xff", "ab\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    const Leaf leaf{.id = bad};
    EXPECT_THROW(dumpJson(toJson(leaf)), Json::type_error);
    EXPECT_THROW(direct(leaf), Json::type_error);
  }
  // A NaN weight makes both writers raise FormatError.
  const Sample nan{.userId = "u", .kind = Colour::RED, .names = std::vector<std::string>{}, .weight = Number(std::nan(""))};
  EXPECT_THROW(dumpJson(toJson(nan)), FormatError);
  EXPECT_THROW(direct(nan), FormatError);
}

TEST(Json, RefusesDeepNestingAndNonFiniteNumbers) {
  // 600 levels are refused while 100 are accepted; the checks below put the limit between 512 and
  // 513 levels.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  EXPECT_THROW(parseJson(deep), FormatError);
  EXPECT_NO_THROW(parseJson(std::string(100, '[') + std::string(100, ']')));
  EXPECT_THROW(parseJson("{"), FormatError);
  EXPECT_THROW(dumpJson(Json(std::nan(""))), FormatError);
  EXPECT_NO_THROW(parseJson(std::string(512, '[') + std::string(512, ']')));
  EXPECT_THROW(parseJson(std::string(513, '[') + std::string(513, ']')), FormatError);
}

TEST(Json, TheWholeTextIsReadBytesAfterANulIncluded) {
  EXPECT_EQ(parseJson(R"({"a":[1,2]})"), (Json{{"a", {1, 2}}}));
  // Each text has bytes after a NUL or a NUL inside it. The explicit lengths keep those bytes, and
  // both parsers must fail rather than stop at the NUL.
  for (const std::string& text : {std::string("{\"a\":1}\0garbage", 14), std::string("{\"a\":1}\0", 8),
                                 std::string("[1,\0 2]", 7)}) {
    EXPECT_THROW(parseJson(text), FormatError) << text.size();
    EXPECT_THROW(parseJsonWithByteLists(text), FormatError) << text.size();
  }
}

TEST(Json, LongByteListsAreHeldCompactly) {
  std::string bytes = "[";
  for (int i = 0; i < 3000; ++i) bytes += (i ? "," : "") + std::to_string(i % 256);
  bytes += "]";
  // Only the long list of values from 0 to 255 becomes binary. Short lists, lists with a value
  // above 255 and nested lists stay arrays.
  const Json compact = parseJsonWithByteLists(R"({"raw":)" + bytes + R"(,"short":[1,2,3],"mixed":[1,2,300],"deep":[[5]]})");
  ASSERT_TRUE(compact["raw"].is_binary());
  EXPECT_EQ(compact["raw"].get_binary().size(), 3000u);
  // Element 257 holds 257 % 256 = 1.
  EXPECT_EQ(compact["raw"].get_binary()[257], 1);
  EXPECT_EQ(compact["short"], Json::array({1, 2, 3}));
  EXPECT_EQ(compact["mixed"], Json::array({1, 2, 300}));
  EXPECT_EQ(compact["deep"], Json::array({Json::array({5})}));
  // A list that holds something else after many bytes keeps every element, in order.
  std::string mixedLong = bytes;
  mixedLong.back() = ',';
  mixedLong += "-1,\"x\",7]";
  const Json mixed = parseJsonWithByteLists(mixedLong);
  ASSERT_TRUE(mixed.is_array());
  ASSERT_EQ(mixed.size(), 3003u);
  // Element 2999 holds 2999 % 256 = 183; the byte run is kept as ordinary numbers before the
  // values that end it.
  EXPECT_EQ(mixed[2999], 2999 % 256);
  EXPECT_EQ(mixed[3000], -1);
  EXPECT_EQ(mixed[3001], "x");
  EXPECT_EQ(mixed[3002], 7);
  EXPECT_TRUE(parseJson(bytes).is_array());  // only asked for
  const Json plain = parseJson(bytes);
  // The plain parse and the compact binary hold the same 3000 values in the same order.
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), compact["raw"].get_binary().begin()));
}

}  // namespace
}  // namespace kalvex

// The check before every insert and replace, with its texts byte for byte: a row read from a
// JSON map whose NOT NULL fields are missing or null is refused, naming each such field in
// column order, and nothing is written.
#include <gtest/gtest.h>

#include "database/verification.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;

const std::string kNotNull =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";

// The text of the verification error that `write` raises; empty when it raises none.
template <class F>
std::string refusal(F write) {
  try {
    write();
  } catch (const VerificationError& e) {
    return e.what();
  }
  return {};
}

TEST(Verification, RowsReadFromAJsonMapWithNullRequiredFieldsAreRefusedUnwritten) {
  TestStore s;
  Database& db = s.open();
  Json map = rowToJson(MoorAnalysis{"a", "c", std::nullopt, "f"});
  map["id"] = nullptr;
  map.erase("format");
  const JsonRow<MoorAnalysis> row = rowFromJson<MoorAnalysis>(map);
  const std::string expected =
      "Sorry, MoorAnalysis(id: null, code: c, image: null, format: null) cannot be used for that because: \n"
      "• id: " + kNotNull + "\n"
      "• format: " + kNotNull + "\n";
  EXPECT_EQ(refusal([&] { db.insert(row); }), expected);
  EXPECT_TRUE(db.all<MoorAnalysis>().empty());

  // Replacing a stored row with one whose NOT NULL field is null leaves the stored row as it is.
  db.createAnalysis(MoorAnalysis{"a", "c", "i", "f"});
  map["id"] = "a";
  EXPECT_EQ(refusal([&] { db.replace(rowFromJson<MoorAnalysis>(map)); }),
            "Sorry, MoorAnalysis(id: a, code: c, image: null, format: null) cannot be used for that because: \n"
            "• format: " + kNotNull + "\n");
  EXPECT_EQ(db.getAnalysis("a"), (MoorAnalysis{"a", "c", "i", "f"}));

  // A whole map writes as the row it holds.
  map["format"] = "g";
  EXPECT_EQ(refusal([&] { EXPECT_TRUE(db.replace(rowFromJson<MoorAnalysis>(map))); }), "");
  EXPECT_EQ(db.getAnalysis("a"), (MoorAnalysis{"a", "c", std::nullopt, "g"}));
}

// Which bound columns fail, and how: a NULL in a NOT NULL column; a column an insert must give
// but does not (never the case for a row's own columns, which always bind every NOT NULL one);
// converter columns and the INTEGER key of a single-row table are never failures.
TEST(Verification, FailuresOfBoundColumnsInColumnOrder) {
  MoorTag tag{.id = "t", .tagText = "x", .mechanism = core::MechanismEnum::MANUAL, .asset = "a"};
  BoundColumns all = toColumns(tag, true);
  EXPECT_EQ(integrityFailures<MoorTag>(all, true), "");

  BoundColumns gaps;
  for (auto& [name, value] : all) {
    if (name == "asset") continue;  // required, left out
    gaps.emplace_back(name, name == "tag_text" || name == "mechanism" ? SqlValue{} : value);
  }
  EXPECT_EQ(integrityFailures<MoorTag>(gaps, true),
            "• tagText: " + kNotNull + "\n• asset: This value was required, but isn't present\n");
  EXPECT_EQ(integrityFailures<MoorTag>(gaps, false), "• tagText: " + kNotNull + "\n");

  EXPECT_EQ(integrityFailures<MoorCurrentUser>({{"uid", std::string("u")}}, true), "");
  EXPECT_EQ(integrityFailures<MoorCurrentUser>({}, true), "• uid: This value was required, but isn't present\n");
}

}  // namespace
}  // namespace kalvex::database

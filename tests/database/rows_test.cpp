/*
 * Tests how rows are written to and read from the store: enums as JSON-quoted text, dates as whole
 * seconds, flags as 0 or 1 and lists as JSON text. They also cover the errors for missing,
 * duplicate and unreadable rows, text forms that mask secret fields, the JSON map round trip, and
 * sealing of secret columns. The small builders give each row type its required fields, and
 * stored() reads a column's raw text, bypassing the row reader.
 */
#include <gtest/gtest.h>

#include "database/sqlite_error.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;

// Converts whole seconds to the micros DateTime takes; at(1000) is 1'000'000'000 micros.
DateTime at(int64_t seconds) { return DateTime::fromMicros(seconds * 1'000'000, false); }

// Name and platform default so applicationExists tests can vary only those two fields.
MoorApplication app(std::string id, std::string name = "VS_CODE", std::string platform = "MACOS") {
  return MoorApplication{.id = std::move(id), .name = std::move(name), .version = "1.0", .platform = std::move(platform)};
}

// Mechanism and share are left unset, so the table's column defaults decide them on insert.
MoorAsset asset(std::string id) {
  core::FlattenedPreview p;
  p.base = "f1";
  return MoorAsset{.id = std::move(id), .name = "n", .creator = "c", .preview = p, .original = "f1",
                   .created = at(1000), .updated = at(2000)};
}

// Every tag points at asset a1 and at no format unless a test sets one.
MoorTag tag(std::string id, std::string text = "t") {
  return MoorTag{.id = std::move(id), .tagText = std::move(text), .mechanism = core::MechanismEnum::MANUAL,
                 .asset = "a1", .created = at(1), .updated = at(2)};
}

// Returns the first column of the first row as stored text, so a test sees the exact on-disk form,
// such as an enum with its JSON quotes.
std::optional<std::string> stored(Database& db, const std::string& sql) {
  auto rows = db.connection().select(sql);
  return rows.at(0).text(rows.at(0).cells().at(0).first);
}

TEST(Rows, InsertLeavesDefaultsAndReplaceWritesNulls) {
  TestStore s;
  Database& db = s.open();
  db.registerApplication(app("a1"));
  // An insert leaves the unset privacy to the column default, stored as "\"OPEN\"".
  // updateApplication rewrites the whole row, so the same unset field is then stored as NULL.
  EXPECT_EQ(stored(db, "SELECT privacy FROM moor_applications"), "\"OPEN\"");
  EXPECT_EQ(db.getApplication("a1").privacy, core::PrivacyEnum::OPEN);
  EXPECT_TRUE(db.updateApplication(app("a1")));
  EXPECT_EQ(stored(db, "SELECT privacy FROM moor_applications"), std::nullopt);
  EXPECT_FALSE(db.getApplication("a1").privacy.has_value());

  db.createAsset(asset("x"));
  EXPECT_EQ(db.getAsset("x").mechanism, core::MechanismEnum::MANUAL);
  EXPECT_EQ(stored(db, "SELECT preview FROM moor_assets"), R"({"base":"f1"})");
}

TEST(Rows, DatesAsWholeSecondsFlagsAsZeroOrOneListsAsJsonText) {
  TestStore s;
  Database& db = s.open();
  MoorAsset a = asset("x");
  // 10.999999 s is stored as 10 and reads back as at(10): the fraction is dropped, not rounded.
  a.created = DateTime::fromMicros(10'999'999, false);  // 10.999999 s
  db.createAsset(a);
  EXPECT_EQ(stored(db, "SELECT created FROM moor_assets"), "10");
  EXPECT_EQ(db.getAsset("x").created, at(10));
  MoorApplication onboarded = app("a2");
  onboarded.onboarded = true;
  db.registerApplication(onboarded);
  EXPECT_EQ(stored(db, "SELECT onboarded FROM moor_applications"), "1");
  EXPECT_TRUE(db.getApplication("a2").onboarded);
  // The table itself refuses any flag value other than 0 or 1.
  EXPECT_THROW(db.connection().execute("UPDATE moor_applications SET onboarded = 2"), SqliteError);
  db.createFormatMetric(MoorFormatMetric{"m", "CODE", "py", {}});
  // An empty list is stored as "[]", not NULL, and reads back empty.
  EXPECT_EQ(stored(db, "SELECT identifiers FROM moor_format_metrics"), "[]");
  EXPECT_TRUE(db.getFormatMetric("m").identifiers.empty());
}

TEST(Rows, ReplaceAndDeleteOfAnUnknownIdChangeNothing) {
  TestStore s;
  Database& db = s.open();
  // An unknown id makes updateTag return false and deleteTag report 0 rows. A duplicate create
  // throws and keeps the first row's text.
  EXPECT_FALSE(db.updateTag(tag("nope")));
  EXPECT_EQ(db.deleteTag(tag("nope")), 0);
  db.createTag(tag("t1", "first"));
  EXPECT_THROW(db.createTag(tag("t1", "second")), SqliteError);
  EXPECT_EQ(db.getTag("t1").tagText, "first");
  EXPECT_EQ(db.deleteTag(tag("t1")), 1);
  EXPECT_TRUE(db.allTags().empty());
}

TEST(Rows, SingleRowReadsFailWithBadState) {
  TestStore s;
  Database& db = s.open();
  try {
    db.getAsset("missing");
    FAIL();
  } catch (const BadStateError& e) {
    // The exact message is pinned, so callers can match on it.
    EXPECT_STREQ(e.what(), "Bad state: No element");
  }
  EXPECT_THROW(db.getCurrentUser(), BadStateError);
  db.createCurrentUser(MoorCurrentUser{0, "u1"});
  EXPECT_EQ(db.getCurrentUser().uid, "u1");
  // Both users carry id 0, so the second insert hits the same key.
  EXPECT_THROW(db.createCurrentUser(MoorCurrentUser{0, "u2"}), SqliteError);

  db.registerApplication(app("a1"));
  db.registerApplication(app("a2", "VS_CODE", "WINDOWS"));
  // The lookup matches on name and platform and ignores the id. a2 is the only VS_CODE on WINDOWS,
  // but a1 and a3 are both on MACOS, so that lookup finds two rows.
  EXPECT_EQ(db.applicationExists(app("", "VS_CODE", "WINDOWS")).id, "a2");
  db.registerApplication(app("a3"));
  try {
    db.applicationExists(app("", "VS_CODE", "MACOS"));
    FAIL();
  } catch (const BadStateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: Too many elements");
  }
}

TEST(Rows, LinkedRowsAndUnreadableRowsFailTheWholeSelect) {
  TestStore s;
  Database& db = s.open();
  db.createTag(tag("t1"));
  MoorTag onFormat = tag("t2");
  onFormat.format = "f1";
  db.createTag(onFormat);
  EXPECT_EQ(db.getAssetTags("a1").size(), 2u);
  EXPECT_EQ(db.getFormatTags("f1").size(), 1u);
  // A quoted but unknown enum name fails as RowReadError, while unquoted text fails as
  // FormatError. Either way one bad row fails the whole allTags select.
  db.connection().execute("UPDATE moor_tags SET mechanism = '\"MANUALLY\"' WHERE id = 't2'");
  EXPECT_THROW(db.allTags(), RowReadError);
  db.connection().execute("UPDATE moor_tags SET mechanism = 'MANUAL' WHERE id = 't2'");
  EXPECT_THROW(db.allTags(), FormatError);
}

TEST(Rows, CodeAnalysisWithOnlyItsRequiredFields) {
  TestStore s;
  Database& db = s.open();
  // Only the required fields are set; every optional column stays NULL, the row round-trips equal,
  // and rowText prints null for each unset field.
  MoorCodeAnalysis c{.id = "c", .analysis = "a", .type = core::ClassificationGenericEnum::CODE};
  db.createCodeAnalysis(c);
  EXPECT_EQ(stored(db, "SELECT type FROM moor_code_analyses"), "\"CODE\"");
  EXPECT_EQ(stored(db, "SELECT count(*) FROM moor_code_analyses WHERE tokenized IS NULL AND top5_colors IS NULL"), "1");
  MoorCodeAnalysis back = db.getCodeAnalysis("c");
  EXPECT_EQ(back, c);
  EXPECT_EQ(rowText(back),
            "MoorCodeAnalysis(id: c, analysis: a, tokenized: null, language: null, type: ClassificationGenericEnum.CODE, "
            "prediction: null, similarity: null, top5Colors: null, top5Sorted: null)");
}

TEST(Rows, TextFormsMaskSecrets) {
  MoorSession session{"s1", DateTime::parseIso("2023-05-01T10:00:00Z"), std::nullopt};
  EXPECT_EQ(rowText(session), "MoorSession(id: s1, opened: 2023-05-01 10:00:00.000Z, closed: null)");
  MoorApplication closed = app("a1");
  closed.privacy = core::PrivacyEnum::CLOSED;
  EXPECT_EQ(rowText(closed),
            "MoorApplication(id: a1, name: VS_CODE, version: 1.0, platform: MACOS, onboarded: false, privacy: "
            "PrivacyEnum.CLOSED)");
  // Access, id and refresh tokens print as ********, while scope, type and lifetime stay readable.
  MoorOAuthToken token{0, "access", "openid", "Bearer", 86400, "idt", "refresh"};
  EXPECT_EQ(rowText(token),
            "MoorOAuthToken(id: 0, access_token: ********, scope: openid, token_type: Bearer, expires_in: 86400, "
            "id_token: ********, refresh_token: ********)");
  MoorUser user{.id = "u"};
  core::Auth0Identity identity;
  identity.accessToken = "secret-token";
  // The whole identities list is masked, so no token inside it can appear in the text.
  user.identities = std::vector{identity};
  std::string text = rowText(user);
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
  EXPECT_NE(text.find("identities: ********"), std::string::npos);
  EXPECT_NE(text.find("user_metadata: null"), std::string::npos);
  EXPECT_EQ(rowText(tag("t1")).substr(0, 47), "MoorTag(id: t1, tagText: t, mechanism: Mechanis");
}

TEST(Rows, JsonMapRoundTripClearsAField) {
  MoorAsset a = asset("x");
  a.share = "s1";
  Json map = rowToJson(a);
  // The map gives dates in milliseconds: at(1000), stored in the table as 1000 s, appears as
  // 1'000'000.
  EXPECT_EQ(map["created"], 1'000'000);
  EXPECT_EQ(map["mechanism"], nullptr);
  EXPECT_EQ(rowFromJson<MoorAsset>(map).row, a);
  EXPECT_TRUE(rowFromJson<MoorAsset>(map).complete());
  // An explicit null clears share and the row stays complete. A missing NOT NULL key, as for
  // format below, makes complete() false instead.
  map["share"] = nullptr;
  JsonRow<MoorAsset> cleared = rowFromJson<MoorAsset>(map);
  EXPECT_TRUE(cleared.complete());
  EXPECT_FALSE(cleared.row.share.has_value());
  EXPECT_EQ(cleared.row.name, a.name);
  // A NOT NULL field missing from the map is read as absent; the row's verification refuses it
  // when it is written (verification_test.cpp).
  Json noFormat = rowToJson(MoorAnalysis{"a", "c", std::nullopt, "f"});
  noFormat.erase("format");
  const JsonRow<MoorAnalysis> lacking = rowFromJson<MoorAnalysis>(noFormat);
  EXPECT_FALSE(lacking.complete());
  EXPECT_EQ(rowText(lacking), "MoorAnalysis(id: a, code: c, image: null, format: null)");
  EXPECT_THROW(rowFromJson<MoorAsset>(Json{{"id", 5}}), std::exception);  // a value of the wrong kind
  // A copy hashes the same as the row it came from.
  EXPECT_EQ(rowHash(a), rowHash(MoorAsset(a)));
}

TEST(Rows, SecretsAreSealedAtRestAndClearValuesStillRead) {
  TestStore s;
  auto options = s.options();
  // With a SecretBox, the PKCE code is stored sealed, without its clear text, yet getPKCECode
  // returns it in clear.
  options.secrets = std::make_shared<SecretBox>(SecretBox::randomKey());
  Database& db = s.make(options);
  db.createPKCECode(MoorPKCECode{0, "the-code", "the-state"});
  auto raw = stored(db, "SELECT code FROM moor_p_k_c_e_codes");
  ASSERT_TRUE(raw);
  EXPECT_TRUE(SecretBox::isSealed(*raw));
  EXPECT_EQ(raw->find("the-code"), std::string::npos);
  EXPECT_EQ(db.getPKCECode().code, "the-code");

  // Each sealing draws a fresh nonce: the same value sealed twice reads differently (a fixed
  // nonce would give every secret under the key one keystream), and both open.
  const SecretBox box(SecretBox::randomKey());
  const std::string once = box.seal("the-code"), twice = box.seal("the-code");
  EXPECT_NE(once, twice);
  EXPECT_EQ(box.open(once), "the-code");
  EXPECT_EQ(box.open(twice), "the-code");
  EXPECT_EQ(once.size(), twice.size());

  // Another key, or none, cannot open what this one sealed.
  SecretBox other(SecretBox::randomKey());
  EXPECT_THROW(other.open(*raw), SecretError);
  // A wrong key fails, and so does a body that carries only the sealed prefix and a short tail.
  EXPECT_THROW(SecretBox(SecretBox::randomKey()).open(std::string(SecretBox::kSealedPrefix) + "AAAA"), SecretError);

  // This row is written without sealing and still reads. Its unset aesthetics still reads a font
  // size of 16.
  db.connection().execute("INSERT INTO moor_users (id, user_metadata) VALUES ('u', '{\"global_id\":\"g\",\"cloud_key\":\"k\"}')");
  EXPECT_EQ(db.getUser("u").user_metadata->cloudKey, "k");
  EXPECT_EQ(db.getUser("u").aesthetics.font->size, 16);

  s.db.reset();
  // Opened again without the key, the sealed code cannot be read and the read throws SecretError.
  EXPECT_THROW(s.make().getPKCECode(), SecretError);  // opened without the key
}

}  // namespace
}  // namespace kalvex::database

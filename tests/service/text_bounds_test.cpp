// The free texts that the store copies into other records, through every route that brings
// them, on the booted service: one character past its bound a request is refused with a 400
// naming the field and nothing is stored; at the bound it is taken. Texts stored before a bound
// existed are listed as they are and may come back unchanged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/support/scoped_input_limits.h"
#include "service/booted_os.h"

namespace kalvex::service {
namespace {

using server::InputLimits;
using server::testing::HttpResult;
using server::testing::ScopedInputLimits;
using testing::BootedOS;

// `count` characters of two UTF-8 bytes each: bounds count characters, not bytes.
std::string characters(size_t count) {
  std::string out;
  // Each "é" is two bytes, so characters(7) is 14 bytes but counts as 7 against a bound.
  for (size_t i = 0; i < count; ++i) out += "é";
  return out;
}

// An application record as the routes take it; the version has a default so most cases vary only
// one field.
Json application(const std::string& id, const std::string& name, const std::string& platform,
                 const std::string& version = "1.0.0") {
  return Json{{"id", id},         {"name", name},       {"version", version},
              {"platform", platform}, {"onboarded", true}, {"privacy", "OPEN"}};
}

Json fragment() { return Json{{"fragment", {{"string", {{"raw", "Notes for the trip: passport and tickets."}}}}}}; }

// A SEEDED_ASSET body for /assets/create; a null metadata is left out entirely rather than sent as
// null, and the format defaults to a text fragment.
Json seed(const Json& app, Json metadata = nullptr, Json format = fragment()) {
  Json asset{{"application", app}, {"format", std::move(format)}};
  if (!metadata.is_null()) asset["metadata"] = std::move(metadata);
  return Json{{"type", "SEEDED_ASSET"}, {"asset", std::move(asset)}};
}

// Takes the record by value, so the caller's record is untouched and each case builds its own
// body.
Json with(Json record, const std::string& key, const std::string& text) {
  record[key] = text;
  return record;
}

// Reads the error field of a JSON object body; any other body is returned whole so a failing
// expectation shows what came back.
std::string errorOf(const HttpResult& answer) {
  const Json body = parseJson(answer.body);
  return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : answer.body;
}

class TextBoundsTest : public BootedOS {
 protected:
  // Bounds small enough that over-long texts stay short; each case in the table below repeats the
  // bound set here for its field.
  static InputLimits smallLimits() {
    InputLimits limits;
    limits.maxAssetNameLength = 10;
    limits.maxAssetDescriptionLength = 12;
    limits.maxApplicationFieldLength = 40;  // the UltraEdit route registers a UUID
    limits.maxFormatFieldLength = 16;
    limits.maxTagLength = 6;
    limits.maxWebsiteNameLength = 7;
    limits.maxWebsiteUrlLength = 20;
    return limits;
  }

  // Posts a body, expects a 200 and returns the parsed answer, which later steps use as the stored
  // record.
  static Json created(const std::string& route, const Json& body) {
    const HttpResult answer = call("POST", route, body.dump());
    EXPECT_EQ(answer.status, 200) << route << ": " << answer.body.substr(0, 300);
    return json(answer);
  }

  // Sets one text column of one row through a connection of its own, as an older version of the
  // service (or a higher setting) could have written it.
  static void storeDirectly(const std::string& table, const std::string& column, const std::string& id,
                            const std::string& value) {
    // The store file is Kalvex/db.sqlite under the database's data directory, which is read on the
    // service's loop.
    const std::filesystem::path store =
        loop_->call([] { return os_->database().dataDirectory(); }) / "Kalvex" / "db.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    // The service keeps its own connection to the same file, so a lock it holds is waited out for
    // up to ten seconds instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // Table and column are joined into the SQL because names cannot be bound; the value and id go
    // through parameters.
    const std::string sql = "UPDATE " + table + " SET " + column + " = ? WHERE id = ?;";
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The explicit byte length keeps embedded NUL bytes, which the all-NUL version below relies
    // on; SQLITE_TRANSIENT has SQLite copy the text before the call returns.
    sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    // Exactly one changed row shows the id matched, so a wrong table or id fails here rather than
    // later in the listing.
    EXPECT_EQ(sqlite3_changes(db), 1) << table << " " << id;
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  // Finds one asset in the full /assets listing by id, failing the test and returning null JSON if
  // it is absent.
  static Json listed(const std::string& assetId) {
    const HttpResult listing = call("GET", "/assets");
    EXPECT_EQ(listing.status, 200) << listing.body.substr(0, 300);
    const Json all = json(listing);
    for (const Json& asset : all["iterable"]) {
      if (asset["id"] == assetId) return asset;
    }
    ADD_FAILURE() << "asset " << assetId << " is not listed";
    return Json();
  }
};

TEST_F(TextBoundsTest, EveryCopiedTextIsRefusedPastItsBoundAndTakenAtIt) {
  // The bounds hold for this scope only.
  ScopedInputLimits bounded(smallLimits());
  const Json app = application("bounds-app", "VS_CODE", "LINUX");
  created("/applications/register", app);
  const Json asset = created("/assets/create", seed(app));
  const std::string assetId = asset["id"];
  const Json tag = created("/tags/create", {{"text", "t"}, {"asset", assetId}});
  const Json site = created("/websites/create", {{"url", "https://a.test"}, {"name", "A"}, {"asset", assetId}});
  // The asset's original format as stored, so each reclassify body differs from a valid one only
  // in the field under test.
  const Json format = json(call("GET", "/format/" + asset["original"]["id"].get<std::string>()));
  const auto reclassify = [&](const char* key, const std::string& text) {
    return Json{{"ext", "txt"}, {"format", with(format, key, text)}};
  };

  // Each case names a route, the field named in its error, that field's bound, and a builder from
  // the text to the request body.
  const struct {
    const char* route;
    const char* field;
    size_t limit;
    std::function<Json(const std::string&)> body;
  } cases[] = {
      {"/applications/register", "An application's version", 40,
       [](auto& t) { return application("bounds-sublime", "SUBLIME", "MACOS", t); }},
      {"/applications/register", "An application's identifier", 40,
       [](auto& t) { return application(t, "JETBRAINS", "WEB"); }},
      {"/application/update", "An application's version", 40, [&](auto& t) { return with(app, "version", t); }},
      {"/assets/create", "An application's version", 40, [&](auto& t) { return seed(with(app, "version", t)); }},
      {"/assets/create", "An asset's name", 10, [&](auto& t) { return seed(app, {{"name", t}}); }},
      {"/assets/create", "An asset's description", 12, [&](auto& t) { return seed(app, {{"description", t}}); }},
      {"/assets/create", "A file's name", 10,
       [&](auto& t) {
         // A file's name is held to the asset name bound of 10.
         return seed(app, nullptr, {{"file", {{"string", {{"raw", "Some notes."}}}, {"metadata", {{"name", t}}}}}});
       }},
      {"/asset/update", "An asset's name", 10, [&](auto& t) { return with(asset, "name", t); }},
      // The name case before it has left a name of 10 characters.
      {"/asset/update", "An asset's description", 12,
       [&](auto& t) { return with(with(asset, "name", characters(10)), "description", t); }},
      {"/format/reclassify", "A format's icon", 16, [&](auto& t) { return reclassify("icon", t); }},
      {"/format/reclassify", "A format's cloud text", 16, [&](auto& t) { return reclassify("cloud", t); }},
      {"/ultra_suite/assets/create", "An asset's name", 10,
       [](auto& t) { return Json{{"name", t}, {"format", fragment()}}; }},
      {"/ultra_suite/assets/create", "An asset's description", 12,
       [](auto& t) { return Json{{"description", t}, {"format", fragment()}}; }},
      {"/tags/create", "A tag's text", 6, [&](auto& t) { return Json{{"text", t}, {"asset", assetId}}; }},
      {"/tag/update", "A tag's text", 6, [&](auto& t) { return with(tag, "text", t); }},
      {"/websites/create", "A website's name", 7,
       [&](auto& t) { return Json{{"url", "https://b.test"}, {"name", t}, {"asset", assetId}}; }},
      {"/websites/create", "A website's URL", 20,
       [&](auto& t) { return Json{{"url", t}, {"name", "B"}, {"asset", assetId}}; }},
      {"/website/update", "A website's name", 7, [&](auto& t) { return with(site, "name", t); }},
      {"/website/update", "A website's URL", 20, [&](auto& t) { return with(site, "url", t); }},
  };

  // A snapshot of everything the routes could write: the asset, tag and website listings and the
  // test application.
  const auto stored = [] {
    return call("GET", "/assets").body + call("GET", "/tags").body + call("GET", "/websites").body +
           call("GET", "/applications/bounds-app").body;
  };
  const std::string before = stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + ": " + c.field);
    // One character past the bound: for the tag case, 7 characters against 6, answered with "A
    // tag's text may hold at most 6 characters; this one holds 7."
    const HttpResult refused = call("POST", c.route, c.body(characters(c.limit + 1)).dump());
    EXPECT_EQ(refused.status, 400) << refused.body.substr(0, 300);
    EXPECT_EQ(errorOf(refused), std::string(c.field) + " may hold at most " + std::to_string(c.limit) +
                                    " characters; this one holds " + std::to_string(c.limit + 1) + ".");
  }
  EXPECT_EQ(stored(), before) << "refused requests change nothing";
  // The first case would have registered bounds-sublime; asking for it answers 500 here, showing
  // it was not stored.
  EXPECT_EQ(call("GET", "/applications/bounds-sublime").status, 500) << "and register nothing";

  // The same cases at exactly their bounds, each now expected to succeed; these requests do change
  // the store.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + ": " + c.field);
    const HttpResult taken = call("POST", c.route, c.body(characters(c.limit)).dump());
    EXPECT_EQ(taken.status, 200) << taken.body.substr(0, 300);
  }
  // The version case registered bounds-sublime with a version of exactly 40 characters, stored
  // whole.
  EXPECT_EQ(json(call("GET", "/applications/bounds-sublime"))["version"], characters(40));
}

TEST_F(TextBoundsTest, TextsStoredPastTheirBoundsAreListedAsTheyAreAndComeBackUnchanged) {
  ScopedInputLimits bounded(smallLimits());
  const Json app = application("legacy-app", "ATOM_PACKAGE", "FUCHSIA");
  created("/applications/register", app);
  const std::string assetId = created("/assets/create", seed(app))["id"];
  const std::string tagId = created("/tags/create", {{"text", "t"}, {"asset", assetId}})["id"];
  const std::string siteId =
      created("/websites/create", {{"url", "https://a.test"}, {"name", "A"}, {"asset", assetId}})["id"];

  // Written into the store's file as an older version could have: far past today's bounds, one
  // of them all control characters (each written as six in JSON).
  const std::string name(300, 'n'), description(20000, 'd'), version(3000, '\0'), tagText(500, 't'),
      url = "https://a.test/" + std::string(3000, 'u');
  // Written past the service, so no bound is checked on the way in.
  storeDirectly("moor_assets", "name", assetId, name);
  storeDirectly("moor_assets", "description", assetId, description);
  // The application row is keyed by the application's own id rather than a generated one.
  storeDirectly("moor_applications", "version", "legacy-app", version);
  storeDirectly("moor_tags", "tag_text", tagId, tagText);
  storeDirectly("moor_websites", "url", siteId, url);

  // The long texts must come back whole wherever they are copied into the listing: the asset, its
  // format's application, its tag and its website.
  const Json asset = listed(assetId);
  EXPECT_EQ(asset["name"], name);
  EXPECT_EQ(asset["description"], description);
  EXPECT_EQ(asset["formats"]["iterable"][0]["application"]["version"], version);
  EXPECT_EQ(asset["tags"]["iterable"][0]["text"], tagText);
  // The tag carries its own copy of the asset, with the long description.
  EXPECT_EQ(asset["tags"]["iterable"][0]["asset"]["description"], description);
  EXPECT_EQ(asset["websites"]["iterable"][0]["url"], url);
  EXPECT_NE(call("GET", "/tags").body.find(tagText), std::string::npos);

  // Written back unchanged, they are taken: an update of another field, a new tag (which writes
  // the asset back to touch it), the application registered again.
  created("/asset/update", asset);
  // Only the mechanism changes; the long tag text goes back as it was listed.
  created("/tag/update", with(asset["tags"]["iterable"][0], "mechanism", "AUTOMATIC"));
  created("/website/update", with(asset["websites"]["iterable"][0], "mechanism", "AUTOMATIC"));
  created("/tags/create", {{"text", "new"}, {"asset", assetId}});
  // Registering again with the stored version is taken, and so is an update that changes only
  // privacy.
  created("/applications/register", with(app, "version", version));
  created("/application/update", with(with(app, "version", version), "privacy", "CLOSED"));
  // A new asset may also carry the application with its over-long version.
  created("/assets/create", seed(with(app, "version", version)));

  // Changed, they are held to today's bounds.
  for (const auto& [route, body] : std::vector<std::pair<std::string, Json>>{
           {"/asset/update", with(asset, "name", name + "x")},
           {"/tag/update", with(asset["tags"]["iterable"][0], "text", tagText + "x")},
           {"/applications/register", with(app, "version", version + "x")}}) {
    // Each body adds one character to a stored long text, making it new, so today's bound applies
    // and the answer is 400.
    EXPECT_EQ(call("POST", route, body.dump()).status, 400) << route;
  }
  // The refused update left the stored name as it was.
  EXPECT_EQ(listed(assetId)["name"], name);
}

}  // namespace
}  // namespace kalvex::service

// Bounds on what one request may add through the tag, website and share routes: past a bound
// the answer is a 400 that names it, and nothing is stored or changed.
#include <gtest/gtest.h>

#include "server/labels/label_checks.h"
#include "server/support/scoped_input_limits.h"

namespace kalvex::server {
namespace {

using testing::body;
using testing::LabelsService;
using testing::ScopedInputLimits;

// Each test gets a fresh service with the asset "a1" seeded, so every label made through the
// routes belongs to it.
class LabelBoundsTest : public ::testing::Test {
 protected:
  LabelBoundsTest() { s.seedAsset("a1"); }

  // The naming is matched as a substring of the JSON error, so a prefix such as "A website's name"
  // is enough where the full wording is checked elsewhere.
  static void expectRefused(const testing::HttpResult& r, const std::string& naming) {
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_NE(body(r)["error"].get<std::string>().find(naming), std::string::npos) << r.body;
  }
  // Returns the stored record as answered; its "id" is what the reads and updates below address.
  Json created(const std::string& route, const Json& seed) {
    auto r = s.call("POST", route, seed.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return body(r);
  }
  // Counts the entries of the "iterable" array that a list route answers.
  size_t stored(const std::string& list) { return body(s.call("GET", list))["iterable"].size(); }

  LabelsService s;
};

TEST_F(LabelBoundsTest, TextsPastTheirBoundsAreRefusedAndNothingChanges) {
  // 129 characters, one past the 128 a tag's text may hold.
  const std::string tagText(129, 't');
  // 128 characters of two bytes each fit the bound: characters count, not bytes.
  std::string twoByteText;
  for (int i = 0; i < 128; ++i) twoByteText += "é";
  created("/tags/create", {{"text", twoByteText}, {"asset", "a1"}});

  // Update bodies below are copies of these stored records with one field pushed past its bound: a
  // 257-character name (bound 256) and a URL of 15 + 2100 = 2115 characters (bound 2048).
  const Json tag = created("/tags/create", {{"text", "short"}, {"asset", "a1"}});
  const Json site = created("/websites/create", {{"url", "https://a.test"}, {"name", "A"}, {"asset", "a1"}});
  Json longTag = tag;
  longTag["text"] = tagText;
  Json longName = site;
  longName["name"] = std::string(257, 'n');
  Json longUrl = site;
  longUrl["url"] = "https://a.test/" + std::string(2100, 'u');

  const struct {
    const char* route;
    Json body;
    const char* naming;
  } cases[] = {
      {"/tags/create", {{"text", tagText}, {"asset", "a1"}}, "A tag's text may hold at most 128 characters"},
      {"/tag/update", longTag, "A tag's text may hold at most 128 characters"},
      {"/websites/create", {{"url", "https://b.test"}, {"name", std::string(257, 'n')}, {"asset", "a1"}},
       "A website's name may hold at most 256 characters"},
      {"/websites/create", {{"url", "https://b.test/" + std::string(2100, 'u')}, {"name", "B"}, {"asset", "a1"}},
       "A website's URL may hold at most 2048 characters"},
      {"/website/update", longName, "A website's name"},
      {"/website/update", longUrl, "A website's URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    expectRefused(s.call("POST", c.route, c.body.dump()), c.naming);
  }
  // Two tags (the two-byte text and "short") and one website: no refused create was stored.
  EXPECT_EQ(stored("/tags"), 2u);
  EXPECT_EQ(stored("/websites"), 1u);
  // The refused updates left the stored fields as they were.
  EXPECT_EQ(body(s.call("GET", "/tag/" + tag["id"].get<std::string>()))["text"], "short");
  EXPECT_EQ(body(s.call("GET", "/website/" + site["id"].get<std::string>()))["name"], "A");
}

TEST_F(LabelBoundsTest, AnAssetHoldsAtMostTheBoundOfEachKind) {
  InputLimits limits;
  limits.maxTagsPerAsset = 2;
  limits.maxWebsitesPerAsset = 1;
  // The lowered bounds hold for the rest of this test, and the refusal message names the
  // configured number.
  ScopedInputLimits bounded(limits);
  created("/tags/create", {{"text", "one"}, {"asset", "a1"}});
  created("/tags/create", {{"text", "two"}, {"asset", "a1"}});
  expectRefused(s.call("POST", "/tags/create", Json{{"text", "three"}, {"asset", "a1"}}.dump()),
                "An asset may hold at most 2 tags");
  created("/websites/create", {{"url", "https://a.test"}, {"name", "A"}, {"asset", "a1"}});
  expectRefused(s.call("POST", "/websites/create", Json{{"url", "https://b.test"}, {"name", "B"}, {"asset", "a1"}}.dump()),
                "An asset may hold at most 1 websites");
  EXPECT_EQ(stored("/tags"), 2u);
  EXPECT_EQ(stored("/websites"), 1u);
}

TEST_F(LabelBoundsTest, ShareFieldsPastTheirBoundAreRefusedAndTheShareStays) {
  // "user-1" becomes the current user; the share's stored user is checked against it at the end.
  s.onLoop([](LabelsService::Facades& f, database::Database&) { return f.currentUser.create("user-1"); });
  // The share is created from the asset's own JSON as the asset route answers it.
  const Json share = created("/shares/create", body(s.call("GET", "/asset/a1")));
  const struct {
    const char* field;
    const char* naming;
  } fields[] = {{"link", "A share's link"}, {"user", "A share's user"}, {"id", "A share's identifier"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field);
    Json posted = share;
    // 2049 characters, one past the 2048 each of these fields may hold.
    posted[f.field] = std::string(2049, 'x');
    expectRefused(s.call("POST", "/share/update", posted.dump()), std::string(f.naming) + " may hold at most 2048 characters");
  }
  // After all three refused updates the stored share still has its link and user.
  const Json kept = body(s.call("GET", "/share/" + share["id"].get<std::string>()));
  EXPECT_EQ(kept["link"], share["link"]);
  EXPECT_EQ(kept["user"], "user-1");
}

}  // namespace
}  // namespace kalvex::server

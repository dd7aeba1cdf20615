// The website routes end to end. They share their handlers with the tag routes, so these cover
// what is the website's own: its record, its texts, its routes.
#include <gtest/gtest.h>

#include "server/labels/label_checks.h"

namespace kalvex::server {
namespace {

using testing::LabelsService;
using testing::assetUpdated;
using testing::body;
using testing::formatUpdated;
using testing::kSeededUpdate;
using testing::microsOf;
using testing::own;
using testing::quoted;
using testing::untouch;

// Each test gets its own LabelsService with asset a1 seeded, so every stamp check starts from
// kSeededUpdate.
class WebsitesHttpTest : public ::testing::Test {
 protected:
  WebsitesHttpTest() { s.seedAsset("a1"); }
  LabelsService s;
};

TEST_F(WebsitesHttpTest, FailureAnswersCarryTheWebsiteTexts) {
  // Each case pairs one request with the status and the quoted JSON message it must answer; the
  // target is streamed into every failure to name the case.
  const struct {
    const char* method;
    const char* target;
    std::string body;
    long status;
    const char* message;
  } cases[] = {
      {"GET", "/website/nope", "", 410, "Website was not found."},
      {"POST", "/websites/nope/delete", "", 500, "Error Occurred attempting to delete a website on an asset /websites/delete"},
      {"POST", "/websites/create", Json{{"asset", "a1"}, {"url", "https://x.test"}}.dump(), 500,
       "Error Occurred attempting to create a website on an asset /websites/create"},
      {"POST", "/website/update", "{}", 500, "Error Occurred when updating a Website."},
  };
  for (const auto& c : cases) {
    auto r = s.call(c.method, c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, quoted(c.message)) << c.target;
    EXPECT_EQ(r.header("content-type"), "application/json") << c.target;
  }
  // After all four failures no website exists and a1's stamp is still the seeded one, so a failed
  // call leaves nothing behind.
  EXPECT_EQ(s.call("GET", "/websites").body, R"({"iterable":[]})");
  EXPECT_EQ(assetUpdated(s, "a1"), kSeededUpdate);
}

TEST_F(WebsitesHttpTest, CreateReadUpdateDelete) {
  auto created = s.call("POST", "/websites/create",
                        Json{{"asset", "a1"}, {"url", "https://docs.test/a"}, {"name", "docs"}, {"format", "a1-f"}}.dump());
  ASSERT_EQ(created.status, 200) << created.body;
  Json website = body(created);
  const std::string id = website["id"];
  EXPECT_EQ(website["url"], "https://docs.test/a");
  EXPECT_EQ(website["name"], "docs");
  // A website created through this route gets mechanism MANUAL, and its format comes back as a
  // nested object carrying the id that was sent.
  EXPECT_EQ(website["mechanism"], "MANUAL");
  EXPECT_EQ(website["format"]["id"], "a1-f");
  // Creating a website moves the asset's stamp to at least the website's created time; microsOf
  // puts that time on the stamp's scale.
  EXPECT_GE(assetUpdated(s, "a1"), microsOf(website["created"]));
  // The single read and the first list entry must match the create answer when both are passed
  // through own.
  EXPECT_EQ(own(body(s.call("GET", "/website/" + id))), own(website));
  EXPECT_EQ(own(body(s.call("GET", "/websites"))["iterable"][0]), own(website));

  website["name"] = "renamed";
  website["url"] = "https://docs.test/b";
  auto updated = s.call("POST", "/website/update", website.dump());
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(body(updated)["name"], "renamed");
  EXPECT_EQ(body(s.call("GET", "/website/" + id))["url"], "https://docs.test/b");

  // untouch is called on a1 before the delete, so the stamp checks at the end are made against the
  // delete.
  untouch(s, "a1");
  auto removed = s.call("POST", "/websites/" + id + "/delete");
  // A delete answers 204 with an empty body, and a read of the deleted id then gets the same 410
  // as an id that never existed.
  EXPECT_EQ(removed.status, 204);
  EXPECT_EQ(removed.body, "");
  EXPECT_EQ(s.call("GET", "/website/" + id).status, 410);
  EXPECT_GT(assetUpdated(s, "a1"), kSeededUpdate);
  // The delete also moves the stamp of the website's format a1-f, not just the asset's.
  EXPECT_GT(formatUpdated(s, "a1-f"), kSeededUpdate);
}

}  // namespace
}  // namespace kalvex::server

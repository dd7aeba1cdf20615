// The tag routes end to end: real runtime and store, with the asset and format routes that the
// tag handlers call back through the loopback clients.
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

// Every failed create or delete answers one of these, quoted, with a JSON content type, whatever
// the cause.
constexpr const char* kCreateFailed = "Error Occurred attempting to create a tag on an asset /tags/create";
constexpr const char* kDeleteFailed = "Error Occurred attempting to delete a tag on an asset /tags/delete";
constexpr const char* kUpdateFailed = "Error Occurred when updating a tag.";

// Each test gets a fresh service with assets "a1" and "a2", whose updated marks start at
// kSeededUpdate.
class TagsHttpTest : public ::testing::Test {
 protected:
  TagsHttpTest() {
    s.seedAsset("a1");
    s.seedAsset("a2");
  }
  Json create(const Json& seed) {
    auto r = s.call("POST", "/tags/create", seed.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return body(r);
  }
  // Counts tags through the list route.
  size_t stored() { return body(s.call("GET", "/tags"))["iterable"].size(); }

  LabelsService s;
};

// On an empty store, the list is an empty iterable, a read of an unknown id answers 410, and
// deleting an unknown id answers 500.
TEST_F(TagsHttpTest, NothingStoredAnswers) {
  auto list = s.call("GET", "/tags");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, R"({"iterable":[]})");
  EXPECT_EQ(list.header("content-type"), "application/json");

  auto missing = s.call("GET", "/tag/nope");
  EXPECT_EQ(missing.status, 410);
  EXPECT_EQ(missing.body, quoted("Tag was not found."));
  EXPECT_EQ(missing.header("content-type"), "application/json");

  auto removed = s.call("POST", "/tags/nope/delete");
  EXPECT_EQ(removed.status, 500);
  EXPECT_EQ(removed.body, quoted(kDeleteFailed));
  EXPECT_EQ(removed.header("content-type"), "application/json");
}

// A create with no mechanism is stored as MANUAL. Its id is a 36-character UUID whose character at
// index 14 is '4', and its created and updated times are equal. Asset a1 and format a1-f get an
// updated mark no earlier than created, while a2 keeps kSeededUpdate.
TEST_F(TagsHttpTest, CreateStoresTheTagAndTouchesItsAssetAndFormat) {
  const Json tag = create({{"text", "python"}, {"asset", "a1"}, {"format", "a1-f"}});
  EXPECT_EQ(tag["text"], "python");
  EXPECT_EQ(tag["mechanism"], "MANUAL");
  EXPECT_EQ(tag["asset"]["id"], "a1");
  EXPECT_EQ(tag["format"]["id"], "a1-f");
  EXPECT_EQ(tag["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(tag["id"].get<std::string>()[14], '4');  // version 4
  EXPECT_EQ(tag["created"], tag["updated"]);

  const int64_t created = microsOf(tag["created"]);
  EXPECT_GE(assetUpdated(s, "a1"), created);
  EXPECT_GE(formatUpdated(s, "a1-f"), created);
  EXPECT_EQ(assetUpdated(s, "a2"), kSeededUpdate);

  auto read = s.call("GET", "/tag/" + tag["id"].get<std::string>());
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(own(body(read)), own(tag));
  const Json list = body(s.call("GET", "/tags"))["iterable"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(own(list[0]), own(tag));
}

// With no "format" in the request, only the asset's mark moves.
TEST_F(TagsHttpTest, CreateWithoutAFormatTouchesOnlyTheAsset) {
  const Json tag = create({{"text", "plain"}, {"asset", "a1"}});
  EXPECT_FALSE(tag.contains("format"));
  EXPECT_GE(assetUpdated(s, "a1"), microsOf(tag["created"]));
  EXPECT_EQ(formatUpdated(s, "a1-f"), kSeededUpdate);
}

// A missing mechanism or an unknown one such as "BOGUS" is stored as MANUAL; the two other known
// values are kept as sent.
TEST_F(TagsHttpTest, MechanismDefaultsToManual) {
  const struct {
    Json mechanism;
    const char* stored;
  } cases[] = {{nullptr, "MANUAL"}, {"RECOMMENDED", "RECOMMENDED"}, {"AUTOMATIC", "AUTOMATIC"}, {"BOGUS", "MANUAL"}};
  for (const auto& c : cases) {
    Json seed{{"text", "t"}, {"asset", "a1"}};
    if (!c.mechanism.is_null()) seed["mechanism"] = c.mechanism;
    EXPECT_EQ(create(seed)["mechanism"], c.stored) << seed.dump();
  }
}

// Every bad create answers the same 500 and leaves the store as it was.
TEST_F(TagsHttpTest, BadCreateStoresAndTouchesNothing) {
  // Malformed input, missing or mistyped fields, an unknown asset or format, and a JSON array all
  // get the same quoted 500.
  const struct {
    const char* why;
    std::string body;
  } cases[] = {
      {"not JSON", "{text"},
      {"no body", ""},
      {"no text", Json{{"asset", "a1"}}.dump()},
      {"no asset", Json{{"text", "t"}}.dump()},
      {"text not a string", Json{{"text", 7}, {"asset", "a1"}}.dump()},
      {"missing asset", Json{{"text", "t"}, {"asset", "nope"}}.dump()},
      {"missing format", Json{{"text", "t"}, {"asset", "a1"}, {"format", "nope"}}.dump()},
      {"a list", "[]"},
  };
  for (const auto& c : cases) {
    auto r = s.call("POST", "/tags/create", c.body);
    EXPECT_EQ(r.status, 500) << c.why;
    EXPECT_EQ(r.body, quoted(kCreateFailed)) << c.why;
    EXPECT_EQ(r.header("content-type"), "application/json") << c.why;
  }
  EXPECT_EQ(stored(), 0u);
  EXPECT_EQ(assetUpdated(s, "a1"), kSeededUpdate);
}

// Deletion answers 204 with an empty body and no content type. The tag then reads as 410, and both
// the asset and the format move past kSeededUpdate.
TEST_F(TagsHttpTest, DeleteRemovesTheTagAndTouchesItsAssetAndFormat) {
  const Json tag = create({{"text", "gone"}, {"asset", "a1"}, {"format", "a1-f"}});
  const std::string id = tag["id"];
  untouch(s, "a1");

  auto r = s.call("POST", "/tags/" + id + "/delete");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.hasHeader("content-type"));
  EXPECT_EQ(s.call("GET", "/tag/" + id).status, 410);
  EXPECT_EQ(stored(), 0u);
  EXPECT_GT(assetUpdated(s, "a1"), kSeededUpdate);
  EXPECT_GT(formatUpdated(s, "a1-f"), kSeededUpdate);

  // Deletion is not idempotent: a second delete of the same id answers 500.
  auto again = s.call("POST", "/tags/" + id + "/delete");
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(again.body, quoted(kDeleteFailed));
}

// The posted asset id is switched to "a2", yet the stored tag stays linked to a1. The mark moves
// on a2, the posted asset, while a1 keeps kSeededUpdate.
TEST_F(TagsHttpTest, UpdateKeepsTheStoredLinksAndTouchesThePostedAsset) {
  Json tag = create({{"text", "old"}, {"asset", "a1"}});
  untouch(s, "a1");
  tag["text"] = "new";
  tag["mechanism"] = "AUTOMATIC";
  // Uses the asset in the form the list returns it, so only its id differs from what is stored.
  tag["asset"] = body(s.call("GET", "/tags"))["iterable"][0]["asset"];
  tag["asset"]["id"] = "a2";

  auto r = s.call("POST", "/tag/update", tag.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const Json updated = body(r);
  EXPECT_EQ(updated["text"], "new");
  EXPECT_EQ(updated["mechanism"], "AUTOMATIC");
  EXPECT_EQ(updated["asset"]["id"], "a1");
  EXPECT_EQ(body(s.call("GET", "/tag/" + tag["id"].get<std::string>())), updated);
  EXPECT_GT(assetUpdated(s, "a2"), kSeededUpdate);
  EXPECT_EQ(assetUpdated(s, "a1"), kSeededUpdate);
}

// A failed update writes nothing: neither the tag nor the touch of its asset or format.
TEST_F(TagsHttpTest, BadUpdateChangesNothing) {
  // Four refused updates: an unknown tag id, an asset id that does not exist, a format with a
  // missing id, and a body without text.
  const Json tag = create({{"text", "kept"}, {"asset", "a1"}});
  untouch(s, "a1");
  Json unknown = tag;
  unknown["id"] = "nope";
  unknown["text"] = "changed";
  Json staleAsset = tag;
  staleAsset["text"] = "changed";
  staleAsset["asset"]["id"] = "nope";
  Json staleFormat = tag;
  staleFormat["text"] = "changed";
  const Json full = body(s.call("GET", "/format/a1-f"));
  Json flattened{{"asset", "a1"}};
  // Builds a format object from the fields the format route returns, then gives it an id that does
  // not exist.
  for (const char* key : {"id", "creator", "classification", "role", "ext", "application", "bytes", "created", "updated"}) {
    flattened[key] = full[key];
  }
  flattened["id"] = "nope";
  staleFormat["format"] = flattened;
  Json noText = tag;
  noText.erase("text");

  for (const Json& posted : {unknown, staleAsset, staleFormat, noText}) {
    auto r = s.call("POST", "/tag/update", posted.dump());
    EXPECT_EQ(r.status, 500) << posted.dump();
    EXPECT_EQ(r.body, quoted(kUpdateFailed));
  }
  // After all four refusals, the tag and both updated marks are unchanged.
  EXPECT_EQ(own(body(s.call("GET", "/tag/" + tag["id"].get<std::string>()))), own(tag));
  EXPECT_EQ(assetUpdated(s, "a1"), kSeededUpdate);
  EXPECT_EQ(formatUpdated(s, "a1-f"), kSeededUpdate);
}

// GET on the create route and POST on the list route answer 404. HEAD on the list answers 200 with
// an empty body.
TEST_F(TagsHttpTest, RoutesOfOtherMethodsFallThrough) {
  EXPECT_EQ(s.call("GET", "/tags/create").status, 404);
  EXPECT_EQ(s.call("POST", "/tags").status, 404);
  auto head = s.call("HEAD", "/tags");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

}  // namespace
}  // namespace kalvex::server

// The share routes end to end on a real store: creation for the signed-in user, the list, the
// deletion, and the two single-share reads that differ only in content type and message.
#include <gtest/gtest.h>

#include "server/labels/label_checks.h"

namespace kalvex::server {
namespace {

using testing::LabelsService;
using testing::body;
using testing::quoted;

// The link every newly created share carries, compared verbatim.
constexpr const char* kLink = "generate a proper linkehere.";

class SharesHttpTest : public ::testing::Test {
 protected:
  // Seeds assets "a1" and "a2" with no user signed in; tests that need a creator call signIn()
  // first.
  SharesHttpTest() {
    s.seedAsset("a1");
    s.seedAsset("a2");
  }
  void signIn() {
    // Creates "user-1" as the current user; a share created afterwards reports it as its user.
    s.onLoop([](LabelsService::Facades& f, database::Database&) { return f.currentUser.create("user-1"); });
  }
  // The asset's JSON as the asset route serves it; share creation takes exactly this as its
  // request body.
  std::string asset(const std::string& id) { return s.call("GET", "/asset/" + id).body; }
  Json create(const std::string& assetId) {
    auto r = s.call("POST", "/shares/create", asset(assetId));
    EXPECT_EQ(r.status, 200) << r.body;
    return body(r);
  }
  // Counts shares through the list route, not the store.
  size_t stored() { return body(s.call("GET", "/shares"))["iterable"].size(); }

  LabelsService s;
};

// With no signed-in user, creation fails with a typed 500 and stores nothing.
TEST_F(SharesHttpTest, CreateNeedsASignedInUser) {
  auto r = s.call("POST", "/shares/create", asset("a1"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, quoted("Internal Server Error: Cannot create a share (/shares/create) likely because the user is "
                           "not currently logged in."));
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(stored(), 0u);
}

// A body missing "creator" and a body that is not JSON both get the generic error object, while an
// unknown asset id gets the route's own quoted message. Neither stores a share.
TEST_F(SharesHttpTest, BadCreateAnswers) {
  signIn();
  Json noCreator = parseJson(asset("a1"));
  noCreator.erase("creator");
  Json unknown = parseJson(asset("a1"));
  unknown["id"] = "nope";
  const struct {
    std::string body;
    const char* answer;
  } cases[] = {
      {noCreator.dump(), R"({"error":"Internal Server Error"})"},
      {"{not json", R"({"error":"Internal Server Error"})"},
      {unknown.dump(), "\"Internal Server Error:  Cannot create a share (/shares/create)\""},
  };
  for (const auto& c : cases) {
    auto r = s.call("POST", "/shares/create", c.body);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, c.answer);
  }
  EXPECT_EQ(stored(), 0u);
}

// The list is empty before sign-in. A created share has a 36-character id and is then named in its
// asset's "share" field. The list returns newest first.
TEST_F(SharesHttpTest, CreatedShareIsLinkedFromItsAsset) {
  EXPECT_EQ(s.call("GET", "/shares").body, R"({"iterable":[]})");
  signIn();
  const Json share = create("a1");
  EXPECT_EQ(share["link"], kLink);
  EXPECT_EQ(share["user"], "user-1");
  EXPECT_EQ(share["asset"]["id"], "a1");
  EXPECT_EQ(share["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(parseJson(asset("a1"))["share"]["id"], share["id"]);

  const Json second = create("a2");
  const Json list = body(s.call("GET", "/shares"))["iterable"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], second["id"]);  // newest first
  EXPECT_EQ(list[1]["id"], share["id"]);
}

// /shares/<id> and /share/<id> return the same body, but only the first sets a JSON content type.
TEST_F(SharesHttpTest, SingleShareReadsDifferInTypeAndMessage) {
  signIn();
  const std::string id = create("a1")["id"];
  auto typed = s.call("GET", "/shares/" + id);
  auto untyped = s.call("GET", "/share/" + id);
  EXPECT_EQ(typed.status, 200);
  EXPECT_EQ(untyped.status, 200);
  EXPECT_EQ(typed.body, untyped.body);
  EXPECT_EQ(typed.header("content-type"), "application/json");
  EXPECT_FALSE(untyped.hasHeader("content-type"));

  // "create" read as a share identifier.
  auto create = s.call("GET", "/shares/create");
  // GET /shares/create matches the single-share read, with "create" taken as the id, and fails
  // there.
  EXPECT_EQ(create.status, 500);
  EXPECT_EQ(create.body,
            quoted("Internal Server Error Cannot get a snapshot of a specific share from the /shares/<share> endpoint."));
  auto missing = s.call("GET", "/share/nope");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body,
            quoted("Internal Server Error Cannot get a snapshot of a specific share from the /share/<share> endpoint."));
  EXPECT_FALSE(missing.hasHeader("content-type"));
}

// Deletion answers "OK" and removes the share's id from the asset. Deleting the same id again
// answers a 500.
TEST_F(SharesHttpTest, DeleteClearsTheAssetsLink) {
  signIn();
  const std::string id = create("a1")["id"];
  auto r = s.call("POST", "/shares/" + id + "/delete");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"("OK")");
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(stored(), 0u);
  EXPECT_FALSE(parseJson(asset("a1")).contains("share"));

  auto again = s.call("POST", "/shares/" + id + "/delete");
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(again.body, quoted("Internal Server Error: Cannot delete a share(/shares/{delete}/share)"));
}

// A valid update returns the new link with no content type. An unknown id or an asset id that does
// not exist is refused, and the stored share and the list are left unchanged.
TEST_F(SharesHttpTest, UpdateWritesWholeOrNotAtAll) {
  signIn();
  Json share = create("a1");
  share["link"] = "https://share.test/x";
  auto r = s.call("POST", "/share/update", share.dump());
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.hasHeader("content-type"));
  EXPECT_EQ(body(r)["link"], "https://share.test/x");

  const std::string kept = s.call("GET", "/share/" + share["id"].get<std::string>()).body;
  Json unknown = share;
  unknown["id"] = "nope";
  // A share moved to an asset that does not exist would no longer read back, nor would the list.
  Json dangling = share;
  dangling["asset"]["id"] = "nope";
  dangling["link"] = "lost";
  for (const Json& posted : {unknown, dangling}) {
    auto failed = s.call("POST", "/share/update", posted.dump());
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, quoted("Internal Server Error: Cannot update a share /share/update."));
    EXPECT_FALSE(failed.hasHeader("content-type"));
  }
  EXPECT_EQ(s.call("GET", "/share/" + share["id"].get<std::string>()).body, kept);
  EXPECT_EQ(s.call("GET", "/shares").status, 200);

  // A body with only an id gets the generic error object rather than the route's message.
  auto bad = s.call("POST", "/share/update", R"({"id":"x"})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, R"({"error":"Internal Server Error"})");
}

}  // namespace
}  // namespace kalvex::server

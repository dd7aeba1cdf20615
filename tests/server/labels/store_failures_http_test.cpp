// The store's own failures met by the write routes of tags, websites, shares and reclassification,
// end to end: another program's write lock, a disk that is full or whose quota is spent, a
// damaged content file read through the service's own routes. Each route answers what the store
// said, with its status and message, as the routes that create and read assets do, so a client
// can tell that trying again later will work; and nothing of the refused request is stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/labels/label_checks.h"
#include "server/support/outside_write_lock.h"
#include "server/support/store_failure_answers.h"
#include "support/failing_disk.h"

namespace kalvex::server {
namespace {

using kalvex::testing::FailingDisk;
using testing::LabelsService;
using testing::OutsideWriteLock;
using testing::body;
using testing::kDiskFullAnswer;
using testing::outside;
using testing::withoutWait;
using Route = testing::RouteCall;
using namespace std::chrono_literals;

// Every row of the tables these routes write.
std::string storedRows(const std::filesystem::path& store) {
  return testing::storedRows(store, {"moor_tags", "moor_websites", "moor_shares", "moor_assets", "moor_formats"});
}

class StoreFailures : public ::testing::Test {
 protected:
  StoreFailures() {
    s.seedAsset("a1");
    s.seedAsset("a2");  // not shared yet: sharing an asset again writes nothing
    s.onLoop([](LabelsService::Facades& f, database::Database&) { return f.currentUser.create("user-1"); });
    tag_ = created("/tags/create", Json{{"text", "python"}, {"asset", "a1"}, {"format", "a1-f"}}.dump());
    website_ = created("/websites/create",
                       Json{{"asset", "a1"}, {"url", "https://docs.test/a"}, {"name", "docs"}, {"format", "a1-f"}}.dump());
    share_ = created("/shares/create", s.call("GET", "/asset/a1").body);
    asset_ = body(s.call("GET", "/asset/a1"));
    format_ = body(s.call("GET", "/format/a1-f"));
    unshared_ = s.call("GET", "/asset/a2").body;
  }
  Json created(const std::string& target, const std::string& request) {
    const auto answer = s.call("POST", target, request);
    EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
    return body(answer);
  }

  // The label writes, each with a request that succeeds while the store does.
  std::vector<Route> labelRoutes() {
    Json tag = tag_, website = website_;
    tag["text"] = "renamed";
    website["name"] = "renamed";
    return {
        {"tag create", "POST", "/tags/create", Json{{"text", "more"}, {"asset", "a1"}, {"format", "a1-f"}}.dump()},
        {"tag update", "POST", "/tag/update", tag.dump()},
        {"tag delete", "POST", "/tags/" + tag_["id"].get<std::string>() + "/delete", ""},
        {"website create", "POST", "/websites/create",
         Json{{"asset", "a1"}, {"url", "https://docs.test/b"}, {"name", "more"}, {"format", "a1-f"}}.dump()},
        {"website update", "POST", "/website/update", website.dump()},
        {"website delete", "POST", "/websites/" + website_["id"].get<std::string>() + "/delete", ""},
    };
  }
  // The write routes that read the labelled asset or format through the service's own routes.
  std::vector<Route> routesReadingTheAsset() {
    std::vector<Route> routes = labelRoutes();
    routes.push_back({"format reclassify", "POST", "/format/reclassify", Json{{"ext", "ts"}, {"format", format_}}.dump()});
    routes.push_back({"asset reclassify", "POST", "/asset/reclassify", Json{{"ext", "ts"}, {"asset", asset_}}.dump()});
    return routes;
  }
  // Those and the share routes: every route here that writes.
  // Makes a route's request.
  auto call() {
    return [this](const Route& route) { return s.call(route.method, route.target, route.body); };
  }
  std::vector<Route> writeRoutes() {
    Json share = share_;
    share["link"] = "https://share.test/renamed";
    std::vector<Route> routes = routesReadingTheAsset();
    routes.push_back({"share create", "POST", "/shares/create", unshared_});
    routes.push_back({"share update", "POST", "/share/update", share.dump()});
    routes.push_back({"share delete", "POST", "/shares/" + share_["id"].get<std::string>() + "/delete", ""});
    return routes;
  }

  FailingDisk disk_;  // before the store opens, gone after it closes
  LabelsService s{database::WriteLock::Limits{.wait = 100ms}};
  Json tag_, website_, share_, asset_, format_;
  std::string unshared_;
};

TEST_F(StoreFailures, ABusyStoreAnswers503WithItsMessageOnEveryWriteRouteAndNothingIsStored) {
  const std::string before = storedRows(s.storeFile());
  {
    OutsideWriteLock lock(s.storeFile());
    // The route that lets the store's answer pass unchanged tells what that answer is.
    const auto own = s.call("POST", "/asset/update", asset_.dump());
    ASSERT_EQ(own.status, 503) << own.body;
    EXPECT_EQ(withoutWait(own.body), testing::kBusyAnswerStart);
    testing::expectEveryRouteAnswers(writeRoutes(), call(), 503, withoutWait(own.body), withoutWait);
  }
  EXPECT_EQ(storedRows(s.storeFile()), before);
  created("/tags/create", Json{{"text", "once free"}, {"asset", "a1"}}.dump());
}

TEST_F(StoreFailures, AFullDiskOrASpentQuotaAnswers507OnEveryWriteRouteAndNothingIsStored) {
  for (const auto refusal : {FailingDisk::Refusal::kNoSpace, FailingDisk::Refusal::kQuota}) {
    SCOPED_TRACE(refusal == FailingDisk::Refusal::kNoSpace ? "no space" : "quota");
    const std::string before = storedRows(s.storeFile());
    disk_.refuse(refusal);
    testing::expectEveryRouteAnswers(writeRoutes(), call(), 507, kDiskFullAnswer);
    disk_.refuse(FailingDisk::Refusal::kNone);
    EXPECT_EQ(storedRows(s.storeFile()), before);
  }
  created("/tags/create", Json{{"text", "once there is space"}, {"asset", "a1"}}.dump());
}

// After a start the asset's content is read from its file again, through the service's own
// routes: the file found damaged there is named to the client, as the asset's own routes name it.
// A label's own read, which carries its format's content, names it too, where it said "not found";
// so do the share's reads, where they answered a message that named nothing.
TEST_F(StoreFailures, ADamagedContentFileIsNamedByEveryRouteThatReadsItsAssetAndNothingIsStored) {
  const Json otherTag = created("/tags/create", Json{{"text", "kept"}, {"asset", "a2"}, {"format", "a2-f"}}.dump());
  const Json otherWebsite = created(
      "/websites/create", Json{{"asset", "a2"}, {"url", "https://docs.test/c"}, {"name", "kept"}, {"format", "a2-f"}}.dump());
  const Json otherShare = created("/shares/create", unshared_);
  s.damageContent("a1");
  const auto own = s.call("GET", "/format/a1-f");
  ASSERT_EQ(own.status, 500) << own.body;
  ASSERT_NE(own.body.find("(Formats/a1-f.trovel) is damaged"), std::string::npos) << own.body;
  const std::string before = storedRows(s.storeFile());
  std::vector<Route> routes = routesReadingTheAsset();
  routes.push_back({"tag read", "GET", "/tag/" + tag_["id"].get<std::string>(), ""});
  routes.push_back({"website read", "GET", "/website/" + website_["id"].get<std::string>(), ""});
  routes.push_back({"share read", "GET", "/shares/" + share_["id"].get<std::string>(), ""});
  routes.push_back({"share read (own route)", "GET", "/share/" + share_["id"].get<std::string>(), ""});
  for (const Route& route : routes) {
    const auto answer = s.call(route.method, route.target, route.body);
    EXPECT_EQ(answer.status, 500) << route.name << ": " << answer.body;
    EXPECT_EQ(answer.body, own.body) << route.name;
  }
  EXPECT_EQ(storedRows(s.storeFile()), before);
  // The collections leave the damaged asset's labels and share out, as the asset listing leaves it out.
  for (const auto& [target, kept] : {std::pair{"/tags", otherTag}, std::pair{"/websites", otherWebsite},
                                     std::pair{"/shares", otherShare}}) {
    const auto collection = s.call("GET", target);
    ASSERT_EQ(collection.status, 200) << target << ": " << collection.body;
    const Json listed = body(collection)["iterable"];
    ASSERT_EQ(listed.size(), 1u) << target << ": " << collection.body;
    EXPECT_EQ(listed[0]["id"], kept["id"]) << target;
  }
}

// A label and the marks of its asset and format as updated now are stored together or not at
// all: when the store refuses a mark (here another program's trigger refuses every change of the
// asset's or the format's row), the route answers its failure and no label was created, changed
// or deleted either.
TEST_F(StoreFailures, ALabelWriteWhoseMarkIsRefusedStoresNothing) {
  for (const std::string table : {"moor_assets", "moor_formats"}) {
    SCOPED_TRACE(table);
    outside(s.storeFile(), "CREATE TRIGGER refuse_marks BEFORE UPDATE ON " + table +
                               " BEGIN SELECT RAISE(ABORT, 'refused by another program'); END;");
    const std::string before = storedRows(s.storeFile());
    for (const Route& route : labelRoutes()) {
      const auto answer = s.call(route.method, route.target, route.body);
      EXPECT_EQ(answer.status, 500) << route.name << ": " << answer.body;
    }
    EXPECT_EQ(storedRows(s.storeFile()), before);
    outside(s.storeFile(), "DROP TRIGGER refuse_marks;");
  }
  created("/tags/create", Json{{"text", "marked"}, {"asset", "a1"}, {"format", "a1-f"}}.dump());
}

}  // namespace
}  // namespace kalvex::server

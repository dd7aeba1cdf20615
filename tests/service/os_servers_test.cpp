// The composition root booted for real: the application, metrics, DidozErude and notifications
// routes through the service's own runtime, store and loopback clients on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>

#include "service/booted_os.h"

namespace kalvex::service {
namespace {

using server::testing::HttpResult;
using server::testing::LoopThread;

using testing::BootedOS;

// A registration body that claims onboarded true, so the first test can show that registering does
// not take that flag.
const char* kApplication =
    R"({"id":"app-7","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"})";

TEST_F(BootedOS, ApplicationsAndSessions) {
  auto registered = call("POST", "/applications/register", kApplication);
  ASSERT_EQ(registered.status, 200) << registered.body;
  EXPECT_EQ(registered.header("content-type"), "application/json");
  EXPECT_EQ(json(registered)["onboarded"], false) << "a new application is not onboarded";

  // Registering the same id again updates the stored application in place, so the version read
  // back by id is the new one.
  Json later = parseJson(kApplication);
  later["version"] = "2.0.0";
  auto again = json(call("POST", "/applications/register", later.dump()));
  EXPECT_EQ(again["id"], "app-7");
  EXPECT_EQ(again["version"], "2.0.0");
  EXPECT_EQ(json(call("GET", "/applications/app-7"))["version"], "2.0.0");

  later["onboarded"] = true;
  later["privacy"] = "CLOSED";
  // The update route, unlike register, keeps the onboarded and privacy values it is sent.
  auto updated = json(call("POST", "/application/update", later.dump()));
  EXPECT_EQ(updated["privacy"], "CLOSED");
  EXPECT_EQ(updated["onboarded"], true);

  // A GET on the register route is read as an application named "register".
  EXPECT_EQ(call("GET", "/applications/register").status, 500);
  // A body with only an id is not a whole application, and the route answers 500.
  EXPECT_EQ(call("POST", "/applications/register", R"({"id":"x"})").status, 500);

  // Opening a session ignores its body; the id is 36 characters long, each open gets a new one,
  // and "closed" is set only once the session is closed.
  auto opened = json(call("POST", "/applications/session/open", "anything at all"));
  const std::string id = opened["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(opened.contains("opened"));
  EXPECT_FALSE(opened.contains("closed"));
  EXPECT_NE(json(call("POST", "/applications/session/open"))["id"], id);

  // Close takes the id as a bare JSON string; an object holding the id, or an id that was never
  // opened, gives 500.
  auto closed = call("POST", "/applications/session/close", Json(id).dump());
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_TRUE(json(closed).contains("closed"));
  EXPECT_TRUE(json(call("GET", "/applications/sessions/" + id)).contains("closed"));

  EXPECT_EQ(call("POST", "/applications/session/close", Json{{"id", id}}.dump()).status, 500);
  EXPECT_EQ(call("POST", "/applications/session/close", Json("no-such-session").dump()).status, 500);
  EXPECT_EQ(call("GET", "/applications/sessions/no-such-session").status, 500);
}

TEST_F(BootedOS, DidozErudeCreatesOnceRegisteredAndFeedsTheMetrics) {
  // A fresh store has no assets, so both metric listings are empty.
  EXPECT_EQ(call("GET", "/metrics/formats/ordered").body, R"({"ordered":[]})");
  EXPECT_EQ(call("GET", "/metrics/formats").body, R"({"iterable":[]})");

  const std::string python = "import os\n\ndef main():\n    for name in os.listdir('.'):\n        print(name)\n";
  // Creating from a fragment registers an application of its own, ULTRA_EDIT on WINDOWS with
  // version UNKNOWN, and records the given extension in the asset's reference.
  auto first = call("POST", "/ultra_suite/assets/create",
                    Json{{"name", "list.py"}, {"ext", "py"}, {"format", {{"fragment", {{"string", {{"raw", python}}}}}}}}
                        .dump());
  ASSERT_EQ(first.status, 200) << first.body;
  const Json asset = json(first);
  EXPECT_EQ(asset["name"], "list.py");
  EXPECT_EQ(asset["original"]["reference"]["ext"], "py");
  const Json application = asset["original"]["reference"]["application"];
  EXPECT_EQ(application["name"], "ULTRA_EDIT");
  EXPECT_EQ(application["platform"], "WINDOWS");
  EXPECT_EQ(application["version"], "UNKNOWN");

  // A different extension is fixed by a reclassification; no second application is registered.
  auto second = call("POST", "/ultra_suite/assets/create",
                     Json{{"ext", "js"}, {"format", {{"fragment", {{"string", {{"raw", "let a = [1, 2];\n"}}}}}}}}.dump());
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(json(second)["original"]["reference"]["ext"], "js");
  EXPECT_EQ(json(second)["original"]["reference"]["application"]["id"], application["id"]);

  // A format with neither fragment nor file, or with both, is refused; the listing after this
  // shows that only the two accepted requests stored an asset.
  for (const char* both : {R"({"format":{}})",
                           R"({"format":{"fragment":{"string":{"raw":"a"}},"file":{"string":{"raw":"b"}}}})"}) {
    EXPECT_EQ(call("POST", "/ultra_suite/assets/create", both).status, 500) << both;
  }
  EXPECT_EQ(json(call("GET", "/assets"))["iterable"].size(), 2u) << "refused requests create nothing";

  // One metrics entry per stored asset; the Python fragment is classed as CODE.
  const Json metrics = json(call("GET", "/metrics/formats"));
  ASSERT_EQ(metrics["iterable"].size(), 2u);
  EXPECT_EQ(metrics["iterable"][0]["generic"], "CODE");
  EXPECT_EQ(json(call("GET", "/metrics/formats/ordered"))["ordered"].size(), 2u);
}

TEST_F(BootedOS, HealthReadsTheStore) {
  EXPECT_EQ(call("GET", "/.well-known/health").body, "ok");
  const auto moveApplications = [](const char* from, const char* to) {
    // The rename runs through the service loop, on its own database connection, so it does not
    // race the routes that use that connection.
    loop_->call([&] {
      return os_->database().connection().execute(std::string("ALTER TABLE ") + from + " RENAME TO " + to + ";");
    });
  };
  moveApplications("moor_applications", "moor_applications_aside");
  auto failed = call("GET", "/.well-known/health");
  // The table is put back before the checks, so a failed expectation still leaves the store
  // working for the final probe.
  moveApplications("moor_applications_aside", "moor_applications");
  EXPECT_EQ(failed.status, 200);
  // A failed store read is still answered with 200; only the body tells it apart from "ok".
  EXPECT_EQ(failed.body, "Database Connection failed.");
  EXPECT_EQ(call("GET", "/.well-known/health").body, "ok");
}

// A notification send fails on this platform with the generic error body, a string id is refused
// with 500, and health still answers "ok" afterwards.
TEST_F(BootedOS, NotificationsFailOnLinuxAndOtherRoutesAreMounted) {
  EXPECT_EQ(call("POST", "/notifications/local/send", R"({"id":1,"title":"T","message":"M"})").body,
            R"({"error":"Internal Server Error"})");
  EXPECT_EQ(call("POST", "/notifications/local/send", R"({"id":"1"})").status, 500);
  EXPECT_EQ(call("GET", "/.well-known/health").body, "ok");
  EXPECT_EQ(call("GET", "/users").body, "{}") << "an empty user list is not written";
  // Each of these collections is empty on a fresh store but still answers 200 with an empty
  // "iterable".
  for (const char* collection : {"/tags", "/websites", "/shares"}) {
    auto listed = call("GET", collection);
    EXPECT_EQ(listed.status, 200) << collection;
    EXPECT_EQ(json(listed)["iterable"], Json::array()) << collection;
  }
  EXPECT_EQ(call("GET", "/user").body, "{}") << "nobody is signed in on a fresh store";
  // 204 with no body, even though no PKCE state was stored.
  EXPECT_EQ(call("POST", "/pkce/clear").status, 204) << "clearing with nothing stored still succeeds";
  EXPECT_EQ(call("POST", "/os/sign_in").status, 500) << "no identity provider is configured";
  // The engagement routes are named but not served.
  EXPECT_EQ(call("POST", "/applications/usage/engagement/keyboard").status, 404);
}

}  // namespace
}  // namespace kalvex::service

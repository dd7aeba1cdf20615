// The ten connectors over the running service on 127.0.0.1, with a stand-in analytics service:
// connect, the connect gate, onboarding, snapshot, create with its analytics report and
// reclassification, bad input, and a restart against an analytics service that never answers.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/connector_service.h"
#include "common/json.h"
#include "server/support/http_call.h"
#include "service/fake_http_server.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::HttpResult;
using testing::connectBody;
using testing::Service;

// One row per connector. `application` is the name sent in connect bodies and used for the
// identity file. `reportsCreation` decides whether the test waits for an "asset_created" track, or
// instead checks later that none arrived. `reclassifies` decides whether the stored extension must
// stay "py" or must differ from it.
struct ConnectorCase {
  const char* application;
  bool reportsCreation;
  bool reclassifies;
};

// Only KALVEX_FOR_DEVELOPERS expects no creation report. Only JETBRAINS and ULTRA_EDIT keep the
// extension the plug-in names.
constexpr ConnectorCase kConnectors[] = {
    {"KALVEX_FOR_DEVELOPERS", false, false},
    {"JETBRAINS", true, true},
    {"GOOGLE_CHROME_EXTENSION_MV2", true, false},
    {"GOOGLE_CHROME_EXTENSION_MV3", true, false},
    {"FIREFOX_ADDON_MV3", true, false},
    {"SAFARI_EXTENSION_MV3", true, false},
    {"SUBLIME", true, false},
    {"VS_CODE", true, false},
    {"ULTRA_EDIT", true, true},
    {"ATOM_PACKAGE", true, false},
};

// JavaScript sent as if it were Python: the reclassifying connectors must follow the plug-in.
const char* kJavaScript =
    "const items = [1, 2, 3];\nfunction total(list) {\n  return list.reduce((a, b) => a + b, 0);\n}\n"
    "console.log(total(items));\n";

// Both phases of the first test pass this to Service. The second phase points segmentEndpoint at
// the acceptor that never answers instead of the fake server.
std::string envFor(const std::string& analytics) {
  return "dbMode=LOCAL\nsegmentEndpoint=" + analytics + "\nsegmentWriteKey=connector-test-key\n";
}


// The content is always kJavaScript named total.js, and only the fragment's ext changes. With "py"
// the ext contradicts the code, which is what separates the reclassifying connectors from the
// others.
std::string createBody(const std::string& ext) {
  return Json{{"asset",
               {{"metadata", {{"name", "total.js"}}},
                {"format", {{"fragment", {{"string", {{"raw", kJavaScript}}}, {"metadata", {{"ext", ext}}}}}}}}}}
      .dump();
}

// Whether the stand-in analytics service got an "asset_created" track for the asset.
bool reportedCreation(testing::FakeHttpServer& analytics, const std::string& asset) {
  // Every recorded request is scanned, not only the latest, so a report is found whatever order
  // the reports arrive in.
  for (const auto& request : analytics.requests()) {
    if (request.target != "/v1/track") continue;
    const Json event = parseJson(request.body);
    // The asset id sits at properties.asset.asset.id, so a track for a different asset does not
    // count.
    if (event["event"] == "asset_created" && event["properties"]["asset"]["asset"]["id"] == asset) return true;
  }
  return false;
}

// Polls every 20 ms for up to 10 s, because the report need not have arrived by the time create
// answers.
bool waitForReport(testing::FakeHttpServer& analytics, const std::string& asset) {
  for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (reportedCreation(analytics, asset)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(ConnectorServers, EveryConnectorConnectsSavesAndReportsAndKeepsItsIdentityOverARestart) {
  // Declared outside the inner scope so the restarted service reads the same identity files.
  testing::TempDir home;
  // Filled in the first phase and compared against after the restart.
  std::map<std::string, std::string> identifiers;
  // These are checked only after every connector has run, which gives any late report time to show
  // up.
  std::vector<std::string> unreported;
  {
    // The analytics server and the first service both end at the closing brace, before the
    // restart.
    testing::FakeHttpServer analytics;
    Service service(home.path(), envFor(analytics.base()));
    // A port of 0 means the "Serving data on port" line never appeared, so the process output is
    // shown.
    ASSERT_NE(service.port(), 0u) << service.output();

    for (const auto& connector : kConnectors) {
      SCOPED_TRACE(connector.application);
      // `identity` waits up to 10 s for the identity file and keeps the text before its '+'. An
      // empty result fails the size check below.
      const std::string id = service.identity(connector.application);
      ASSERT_EQ(id.size(), 36u);
      identifiers[connector.application] = id;

      // A track sent before the first connect waits for it.
      auto track = std::async(std::launch::async, [&] {
        // This track is sent before any connect, so it must stay pending until the connect below
        // arrives.
        return service.call("POST", "/" + id + "/track",
                            R"({"session":{"identifier_description_pair":{"session_initialized":"a_session_has_been_initialized_and_the_application_has_been_opened"}}})");
      });
      // Only shows that no answer came within 300 ms; the real check comes after the connect.
      EXPECT_EQ(track.wait_for(300ms), std::future_status::timeout) << "answered before the connect";

      // connectBody sends version 3.1.4 and platform LINUX, which is where the version expected
      // below comes from.
      const Json context = service.json("POST", "/connect", connectBody(connector.application));
      EXPECT_EQ(context["application"]["id"], id);
      EXPECT_EQ(context["application"]["name"], connector.application);
      EXPECT_EQ(context["application"]["version"], "3.1.4");
      EXPECT_EQ(context["health"]["os"]["id"], context["os"]);
      EXPECT_FALSE(context.contains("user")) << "nobody is signed in";

      // Once connected, the pending track has 10 s to complete with the JSON string "OK".
      ASSERT_EQ(track.wait_for(10s), std::future_status::ready);
      const HttpResult tracked = track.get();
      EXPECT_EQ(tracked.status, 200) << tracked.body;
      EXPECT_EQ(tracked.body, R"("OK")");

      // The body is the bare JSON literal true; a wrapped object is refused (see the table below).
      EXPECT_EQ(service.json("POST", "/" + id + "/onboarded", "true"), "OK");

      // Assets pile up across iterations, so each iteration counts from its own starting point and
      // expects exactly one more.
      const size_t before = service.assetCount();
      const HttpResult created = service.call("POST", "/" + id + "/create", createBody("py"));
      ASSERT_EQ(created.status, 200) << created.body;
      // create answers with the new id as a JSON string, and the body must be exactly that quoted
      // id.
      const std::string asset = parseJson(created.body).get<std::string>();
      EXPECT_EQ(created.body, "\"" + asset + "\"");

      const Json snapshot = service.json("GET", "/" + id + "/snapshot");
      EXPECT_EQ(snapshot["context"]["application"]["onboarded"], true);
      // The snapshot and GET /assets must agree on the count.
      EXPECT_EQ(snapshot["assets"]["iterable"].size(), before + 1);
      const Json listed = service.json("GET", "/assets")["iterable"];
      ASSERT_EQ(listed.size(), before + 1);
      bool found = false;
      for (const auto& a : listed) found = found || a["id"] == asset;
      EXPECT_TRUE(found) << "GET /assets lists the new asset";

      // The stored extension shows whose classification won for JavaScript that was sent as "py".
      const Json original = service.json("GET", "/asset/" + asset)["original"]["reference"];
      if (connector.reclassifies) {
        EXPECT_EQ(original["ext"], "py") << "the plug-in's extension wins";
      } else {
        EXPECT_NE(original["ext"], "py") << "the service's classification stands";
      }

      // Non-reporting connectors' assets are collected for the negative check after the loop.
      if (connector.reportsCreation) {
        EXPECT_TRUE(waitForReport(analytics, asset));
      } else {
        unreported.push_back(asset);
      }

      // A format holding both a fragment and a file must be refused with the quoted message, and
      // must not store an asset.
      const HttpResult both = service.call(
          "POST", "/" + id + "/create",
          R"({"asset":{"format":{"fragment":{"string":{"raw":"a"}},"file":{"string":{"raw":"b"}}}}})");
      EXPECT_EQ(both.status, 400) << both.body;
      EXPECT_NE(both.body.find("A SINGLE file or fragment"), std::string::npos) << both.body;
      EXPECT_EQ(service.assetCount(), before + 1) << "a refused creation stores nothing";
    }
    // By now the later connectors' report waits have given any stray track time to arrive.
    for (const auto& asset : unreported) EXPECT_FALSE(reportedCreation(analytics, asset)) << asset;

    // Bad input on every route: a clear error, nothing stored.
    const std::string id = identifiers["VS_CODE"];
    const size_t stored = service.assetCount();
    // Each row is a method, target, body and expected status. 404 goes to names that are not
    // connectors and to unknown path ids; 400 goes to malformed or wrongly shaped bodies.
    const struct {
      const char* method;
      std::string target;
      std::string body;
      long status;
    } refused[] = {
        {"POST", "/connect", "not json", 400},
        {"POST", "/connect", R"({"application":{"name":"VS_CODE"}})", 400},
        {"POST", "/connect", R"({"application":{"name":"NOT_AN_APP","version":"1","platform":"LINUX"}})", 400},
        {"POST", "/connect", connectBody("FIREFOX_ADDON_MV2"), 404},
        {"POST", "/connect", connectBody("OS_SERVER"), 404},
        {"GET", "/not-a-connector/snapshot", "", 404},
        {"POST", "/not-a-connector/create", createBody("py"), 404},
        {"POST", "/" + id + "/onboarded", "maybe", 400},
        {"POST", "/" + id + "/onboarded", R"({"onboarded":true})", 400},
        {"POST", "/" + id + "/create", "", 400},
        {"POST", "/" + id + "/create", "[1,2]", 400},
        {"POST", "/" + id + "/create", "{}", 400},
        {"POST", "/" + id + "/create", R"({"asset":{"format":{}}})", 400},
        {"POST", "/" + id + "/create", R"({"asset":{"format":{"fragment":{"string":{"raw":"x"}}}}, "x":)", 400},
        {"POST", "/" + id + "/track", "[]", 400},
        {"POST", "/" + id + "/track", R"({"assets":{}})", 400},
        {"POST", "/" + id + "/suggestion", "{}", 400},
        {"POST", "/" + id + "/suggestion", "[1]", 400},
        {"POST", "/" + id + "/intention", "null", 400},
        {"POST", "/" + id + "/reaction", R"({"save":true})", 400},
    };
    // httpCall is used directly, rather than service.call, so that an extra X-Plugin-Token header
    // can be sent.
    for (const auto& r : refused) {
      const HttpResult answer = server::testing::httpCall(
          service.port(), r.method, r.target, {"Content-Type: application/json", "X-Plugin-Token: kept-private"}, r.body);
      EXPECT_EQ(answer.status, r.status) << r.method << " " << r.target << " " << r.body << ": " << answer.body;
      // Every refusal must be a JSON object with an "error" key, never plain text.
      ASSERT_TRUE(answer.body.starts_with("{")) << answer.body;
      EXPECT_TRUE(parseJson(answer.body).contains("error")) << answer.body;
      EXPECT_FALSE(answer.hasHeader("x-plugin-token")) << "request headers never come back";
    }
    // None of the refused requests may have stored anything.
    EXPECT_EQ(service.assetCount(), stored);
    // A route outside the connector paths must still be served, not taken as an unknown connector
    // id.
    EXPECT_EQ(service.call("GET", "/.well-known/health").body, "ok") << "resource routes pass the connectors";
  }

  // Restarted against an analytics service that accepts connections and never answers: every
  // connector keeps its identifier, and connect and create answer within the bound.
  boost::asio::io_context io;
  // Binding port 0 takes a free port. The acceptor is never asked to accept and io is never run,
  // so nothing ever reads or answers on that port.
  boost::asio::ip::tcp::acceptor frozen(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // Same home directory, so every connector must get back the identifier it had in the first
  // phase.
  Service service(home.path(), envFor("http://127.0.0.1:" + std::to_string(frozen.local_endpoint().port())));
  ASSERT_NE(service.port(), 0u) << service.output();
  std::vector<std::future<void>> runs;
  for (const auto& connector : kConnectors) {
    // The connectors run concurrently, one task each. identifiers is only read, through at(),
    // which throws if an entry is missing.
    runs.push_back(std::async(std::launch::async, [&service, &identifiers, connector] {
      SCOPED_TRACE(connector.application);
      const auto start = std::chrono::steady_clock::now();
      const Json context = service.json("POST", "/connect", connectBody(connector.application));
      EXPECT_EQ(context["application"]["id"], identifiers.at(connector.application));
      EXPECT_EQ(service.identity(connector.application), identifiers.at(connector.application));
      const HttpResult created =
          service.call("POST", "/" + identifiers.at(connector.application) + "/create", createBody("js"));
      EXPECT_EQ(created.status, 200) << created.body;
      // Each task times its own connect plus create; both must finish within 8 s even though
      // analytics hangs.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "beyond the analytics time limit";
    }));
  }
  // If any task is still running after 30 s, the whole test fails.
  for (auto& run : runs) ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
}

// A plug-in whose application (same name and platform) was registered before through
// "/applications/register" keeps that application: connect answers its identifier, and every
// connector route serves that identifier, as well as the connector's own.
TEST(ConnectorServers, AnApplicationRegisteredBeforeTheConnectKeepsItsIdentifierAndReachesItsConnector) {
  testing::TempDir home;
  testing::FakeHttpServer analytics;
  Service service(home.path(), envFor(analytics.base()));
  ASSERT_NE(service.port(), 0u) << service.output();
  // VS Code's own identifier is read from its identity file before anything is registered.
  const std::string own = service.identity("VS_CODE");
  ASSERT_EQ(own.size(), 36u);

  // Same name and platform as connectBody, but version 1.0.0 and onboarded false. That lets the
  // test see the connect update this stored record.
  const Json registered{{"id", "registered-first"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                        {"platform", "LINUX"},      {"onboarded", false},  {"privacy", "OPEN"}};
  EXPECT_EQ(service.json("POST", "/applications/register", registered.dump())["id"], "registered-first");

  // The connect must answer the registered id rather than the one in the identity file.
  const Json context = service.json("POST", "/connect", connectBody("VS_CODE"));
  const std::string id = context["application"]["id"];
  EXPECT_EQ(id, "registered-first") << "the registered application is kept";

  EXPECT_EQ(service.json("POST", "/" + id + "/track",
                         R"({"session":{"identifier_description_pair":{"session_initialized":"a_session_has_been_initialized_and_the_application_has_been_opened"}}})"),
            "OK");
  EXPECT_EQ(service.json("POST", "/" + id + "/onboarded", "true"), "OK");
  const HttpResult created = service.call("POST", "/" + id + "/create", createBody("js"));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string asset = parseJson(created.body).get<std::string>();
  // The asset is created under the registered id, yet its report must still arrive.
  EXPECT_TRUE(waitForReport(analytics, asset)) << "the service's own report reaches the connector too";
  const Json snapshot = service.json("GET", "/" + id + "/snapshot");
  EXPECT_EQ(snapshot["context"]["application"]["id"], id);
  EXPECT_EQ(snapshot["context"]["application"]["onboarded"], true);
  // This is the only asset in a fresh home, hence exactly 1.
  EXPECT_EQ(snapshot["assets"]["iterable"].size(), 1u);
  // The suggestion routes reach the handler: their own answers, not "no connector".
  for (const auto& [route, body] : std::vector<std::pair<std::string, std::string>>{
           {"intention", R"({"format":{}})"}, {"suggestion", "{}"}, {"reaction", R"({"save":true})"}}) {
    // Any answer passes except 404 or "No connector"; a 400 about the body still shows the route
    // was reached.
    const HttpResult answer = service.call("POST", "/" + id + "/" + route, body);
    EXPECT_NE(answer.status, 404) << route << ": " << answer.body;
    EXPECT_EQ(answer.body.find("No connector"), std::string::npos) << route << ": " << answer.body;
  }
  // The connector's own identifier still serves, and a later connect keeps the registered one.
  EXPECT_EQ(service.call("GET", "/" + own + "/snapshot").status, 200);
  // A second connect keeps the registered id, along with the onboarded flag set above.
  const Json again = service.json("POST", "/connect", connectBody("VS_CODE"));
  EXPECT_EQ(again["application"]["id"], id);
  EXPECT_EQ(again["application"]["onboarded"], true);
  // The connect's update of the stored application must not have logged a failure.
  EXPECT_EQ(service.output().find("could not be updated"), std::string::npos) << service.output();
  // The registered application is the one stored, brought up to the plug-in's version; none was
  // stored under the connector's identifier.
  const Json stored = service.json("GET", "/applications/" + id);
  // The version went from the registered 1.0.0 to the plug-in's 3.1.4.
  EXPECT_EQ(stored["version"], "3.1.4");
  EXPECT_NE(service.call("GET", "/applications/" + own).status, 200) << "nothing stored under " << own;
  // An unknown identifier is served by none.
  EXPECT_EQ(service.call("GET", "/not-" + id + "/snapshot").status, 404);

  // An application registered under another connector's identifier (here VS Code's, for Atom,
  // whose connector is asked first) never takes that connector's requests: the connector whose
  // own identifier it is answers them.
  Json taken = registered;
  // The copy reuses VS Code's identifier under the ATOM_PACKAGE name.
  taken["id"] = own;
  taken["name"] = "ATOM_PACKAGE";
  EXPECT_EQ(service.json("POST", "/applications/register", taken.dump())["id"], own);
  // Atom's connect answers with the registered id it was given.
  EXPECT_EQ(service.json("POST", "/connect", connectBody("ATOM_PACKAGE"))["application"]["id"], own);
  // The snapshot at that id still comes from VS Code's connector, whose identifier it is.
  EXPECT_EQ(service.json("GET", "/" + own + "/snapshot")["context"]["application"]["name"], "VS_CODE");
}

}  // namespace
}  // namespace kalvex::service

// The store's own failures met by the connector routes, end to end: another program's write
// lock, a disk that is full or whose quota is spent, a damaged content file. The connector
// routes reach the store through the service's own routes; each answers what the store said
// there, with its status and message, so a plug-in can tell that trying again later will work,
// and nothing of a refused request is stored or kept by the connector.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/json.h"
#include "server/support/outside_write_lock.h"
#include "server/support/store_failure_answers.h"
#include "service/connector_servers/connectors_service.h"
#include "support/failing_disk.h"

namespace kalvex::service {
namespace {

using kalvex::testing::FailingDisk;
using server::testing::HttpResult;
using server::testing::kBusyAnswerStart;
using server::testing::kDiskFullAnswer;
using server::testing::outside;
using server::testing::OutsideWriteLock;
using server::testing::withoutWait;
using Route = server::testing::RouteCall;
using testing::ConnectorsService;
using namespace std::chrono_literals;

std::string connection(const char* name, const char* version) {
  return Json{{"application", {{"name", name}, {"version", version}, {"platform", "LINUX"}}}}.dump();
}

std::string creation(const std::string& text) {
  return Json{{"asset", {{"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}.dump();
}

// What the UltraEdit plug-in sends: its file's name and extension with the text.
std::string ultraEditCreation(const std::string& text, const char* ext) {
  return Json{{"name", std::string("snippet.") + ext}, {"ext", ext}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}
      .dump();
}

class ConnectorStoreFailures : public ::testing::Test {
 protected:
  ConnectorStoreFailures() {
    vsCode_ = context(ok("/connect", connection("VS_CODE", "1.0.0")))["application"]["id"];
    asset_ = parseJson(ok("/" + vsCode_ + "/create", creation("def add(a, b):\n    return a + b\n")).body);
    format_ = parseJson(ok("/" + vsCode_ + "/snapshot", "", "GET").body)["assets"]["iterable"][0]["formats"]
                         ["iterable"][0]["id"];
  }
  HttpResult ok(const std::string& target, const std::string& body, const std::string& method = "POST") {
    HttpResult answer = s.call(method, target, body);
    EXPECT_EQ(answer.status, 200) << method << " " << target << ": " << answer.body;
    return answer;
  }
  static Json context(const HttpResult& answer) { return parseJson(answer.body); }

  // The connector routes that write the store, each with a request that succeeds while it can.
  // Makes a route's request.
  auto call() {
    return [this](const Route& route) { return s.call(route.method, route.target, route.body); };
  }
  std::vector<Route> writeRoutes() {
    return {
        {"first connect", "POST", "/connect", connection("JETBRAINS", "1.0.0")},
        {"later connect", "POST", "/connect", connection("VS_CODE", "2.0.0")},
        {"onboarded", "POST", "/" + vsCode_ + "/onboarded", "true"},
        {"create", "POST", "/" + vsCode_ + "/create", creation("SELECT name FROM people WHERE age > 30;\n")},
        {"UltraEdit create", "POST", "/ultra_suite/assets/create", ultraEditCreation("print('saved')\n", "py")},
    };
  }
  std::string storedRows() {
    return server::testing::storedRows(
        s.storeFile(), {"moor_applications", "moor_assets", "moor_formats", "moor_fragments", "moor_ultra_suite_metas"});
  }
  // After the refusals, the same requests succeed and the connector holds what they stored.
  void retriedOnceFree() {
    for (const Route& route : writeRoutes()) {
      const auto answer = s.call(route.method, route.target, route.body);
      EXPECT_EQ(answer.status, 200) << route.name << " once free: " << answer.body;
    }
    const Json snapshot = parseJson(ok("/" + vsCode_ + "/snapshot", "", "GET").body);
    EXPECT_EQ(snapshot["context"]["application"]["version"], "2.0.0");
    EXPECT_EQ(snapshot["context"]["application"]["onboarded"], true);
    EXPECT_EQ(snapshot["assets"]["iterable"].size(), 3u);
  }
  // What the connector answers of its application meanwhile: the refused writes left it as stored.
  void keptAsStored() {
    const Json snapshot = parseJson(ok("/" + vsCode_ + "/snapshot", "", "GET").body);
    EXPECT_EQ(snapshot["context"]["application"]["version"], "1.0.0");
    EXPECT_EQ(snapshot["context"]["application"]["onboarded"], false);
    EXPECT_EQ(snapshot["assets"]["iterable"].size(), 1u);
  }

  FailingDisk disk_;  // before the store opens, gone after it closes
  ConnectorsService s{database::WriteLock::Limits{.wait = 100ms}};
  std::string vsCode_, asset_, format_;
};

TEST_F(ConnectorStoreFailures, ABusyStoreAnswers503WithItsMessageOnEveryWriteRouteAndNothingIsStored) {
  const std::string before = storedRows();
  {
    OutsideWriteLock lock(s.storeFile());
    ::testing::internal::CaptureStdout();
    server::testing::expectEveryRouteAnswers(writeRoutes(), call(), 503, kBusyAnswerStart, withoutWait);
    // The later connect's refused update is answered as it is, not tried again as a registration
    // that would wait for the lock a second time.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("registering it again"), std::string::npos);
    keptAsStored();
  }
  EXPECT_EQ(storedRows(), before);
  retriedOnceFree();
}

TEST_F(ConnectorStoreFailures, AFullDiskOrASpentQuotaAnswers507OnEveryWriteRouteAndNothingIsStored) {
  for (const auto refusal : {FailingDisk::Refusal::kNoSpace, FailingDisk::Refusal::kQuota}) {
    SCOPED_TRACE(refusal == FailingDisk::Refusal::kNoSpace ? "no space" : "quota");
    const std::string before = storedRows();
    disk_.refuse(refusal);
    ::testing::internal::CaptureStdout();
    server::testing::expectEveryRouteAnswers(writeRoutes(), call(), 507, kDiskFullAnswer);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("registering it again"), std::string::npos);
    disk_.refuse(FailingDisk::Refusal::kNone);
    EXPECT_EQ(storedRows(), before);
    keptAsStored();
  }
  retriedOnceFree();
}

// A tracked event reads what the store holds of its asset or format through the service's own
// routes: a damaged content file is named there, as the asset's own routes name it, where the
// event was tracked without the asset's details or the format was said not to be stored. The
// snapshot, a collection, is still answered.
TEST_F(ConnectorStoreFailures, ADamagedContentFileIsNamedByTheTrackedEventsThatReadIt) {
  s.damageContent(format_);
  const auto own = s.call("GET", "/asset/" + asset_);
  ASSERT_EQ(own.status, 500) << own.body;
  ASSERT_NE(own.body.find("(Formats/" + format_ + ".trovel) is damaged"), std::string::npos) << own.body;
  const std::vector<Route> routes = {
      {"asset event", "POST", "/" + vsCode_ + "/track",
       Json{{"asset", {{"id", asset_}, {"identifier_description_pair", {{"asset_viewed", "an_asset_was_viewed"}}}}}}
           .dump()},
      {"format event", "POST", "/" + vsCode_ + "/track",
       Json{{"format",
             {{"id", format_}, {"identifier_description_pair", {{"format_copied", "if_a_format_was_entirely_copied"}}}}}}
           .dump()},
  };
  for (const Route& route : routes) {
    const auto answer = s.call(route.method, route.target, route.body);
    EXPECT_EQ(answer.status, 500) << route.name << ": " << answer.body;
    EXPECT_EQ(answer.body, own.body) << route.name;
  }
  const auto snapshot = s.call("GET", "/" + vsCode_ + "/snapshot");
  EXPECT_EQ(snapshot.status, 200) << snapshot.body.substr(0, 200);
  // What the store does not hold is answered as before: an asset is tracked without its
  // details, a format is refused.
  const auto unknownAsset = s.call(
      "POST", "/" + vsCode_ + "/track",
      Json{{"asset", {{"id", "no-such-asset"}, {"identifier_description_pair", {{"asset_viewed", "an_asset_was_viewed"}}}}}}
          .dump());
  EXPECT_EQ(unknownAsset.status, 200) << unknownAsset.body;
  const auto unknownFormat = s.call(
      "POST", "/" + vsCode_ + "/track",
      Json{{"format",
            {{"id", "no-such-format"}, {"identifier_description_pair", {{"format_copied", "if_a_format_was_entirely_copied"}}}}}}
          .dump());
  EXPECT_EQ(unknownFormat.status, 404) << unknownFormat.body;
}

// A creation that names another extension than the one the service found is two writes: the
// asset, then its reclassification; the UltraEdit creation then keeps the plug-in's file name and
// extension beside the asset, a third. When the store refuses a later one (here another
// program's trigger refuses it, as a lock taken meanwhile would), the asset made before is taken
// back: the failure leaves the store as it was, and the plug-in's retry makes one asset, not two.
TEST_F(ConnectorStoreFailures, ACreationWhoseLaterWriteIsRefusedStoresNothing) {
  ok("/ultra_suite/assets/create", ultraEditCreation("print('first')\n", "py"));  // the plug-in is registered
  const std::string jetbrains = context(ok("/connect", connection("JETBRAINS", "1.0.0")))["application"]["id"];
  const std::string javaScript = "let total = items.length;\n";
  struct Case {
    const char* name;
    const char* refused;
    std::string target;
    std::string body;
  };
  const Case cases[] = {
      {"JetBrains reclassification", "UPDATE ON moor_formats", "/" + jetbrains + "/create",
       Json{{"asset",
             {{"format", {{"fragment", {{"string", {{"raw", javaScript}}}, {"metadata", {{"ext", "py"}}}}}}}}}}
           .dump()},
      {"UltraEdit reclassification", "UPDATE ON moor_formats", "/ultra_suite/assets/create",
       ultraEditCreation(javaScript, "py")},
      {"UltraEdit file name and extension", "INSERT ON moor_ultra_suite_metas", "/ultra_suite/assets/create",
       ultraEditCreation("print('kept')\n", "py")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outside(s.storeFile(), std::string("CREATE TRIGGER refuse BEFORE ") + c.refused +
                               " BEGIN SELECT RAISE(ABORT, 'refused by another program'); END;");
    const std::string before = storedRows();
    const auto refused = s.call("POST", c.target, c.body);
    EXPECT_EQ(refused.status, 500) << refused.body;
    EXPECT_EQ(storedRows(), before);
    outside(s.storeFile(), "DROP TRIGGER refuse;");
    const size_t stored = parseJson(ok("/" + vsCode_ + "/snapshot", "", "GET").body)["assets"]["iterable"].size();
    ok(c.target, c.body);
    EXPECT_EQ(parseJson(ok("/" + vsCode_ + "/snapshot", "", "GET").body)["assets"]["iterable"].size(), stored + 1);
  }
}

}  // namespace
}  // namespace kalvex::service

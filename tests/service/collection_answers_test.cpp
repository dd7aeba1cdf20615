// The collection answers made off the loop and written in pieces give, byte for byte, what making
// them whole on the loop from AssetsDatabaseFacade::snapshot gave: GET "/assets/related" (and
// its console copy) and a connector's GET "/<application>/snapshot", on a store of varied assets
// (code, prose, SQL, JSON and non-ASCII text classified by the real models; labelled assets with
// tags and websites; a content large enough to be left out of its kept text; a damaged content
// file), first while the texts are made and again once they are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "common/record/record.h"
#include "common/utf8.h"
#include "connector/model/suggestion_records.h"
#include "server/assets/packaged_asset.h"
#include "service/connector_servers/connectors_service.h"
#include "service/connector_servers/record_conversion.h"

namespace kalvex::service {
namespace {

using server::testing::AssetLabels;
using server::testing::HttpResult;
using server::testing::packagedPythonAsset;
using testing::ConnectorsService;

class CollectionAnswers : public ::testing::Test {
 protected:
  CollectionAnswers() {
    // Enough to be packaged on helper threads from a view of the store, with labels; stored
    // first, so the plug-in connects as the application they name.
    std::vector<core::Asset> stored;
    for (int i = 0; i < 40; ++i) {
      AssetLabels labels{.name = "snippet " + std::to_string(i)};
      if (i % 3 == 0) labels.tags = {core::SeededAssetTag{.text = "tag " + std::to_string(i)}};
      if (i % 4 == 0) labels.websites = {core::SeededAssetWebsite{.url = "https://example.com/" + std::to_string(i), .name = "docs"}};
      stored.push_back(packagedPythonAsset("print(" + std::to_string(i) + ")\n", labels));
    }
    // Left out of its kept text, and not plain ASCII.
    stored.push_back(packagedPythonAsset(std::string(300 * 1024, 'x') + " — é\n", {.name = "large"}));
    s.storeAllDirectly(stored);
    s.damageContent(*stored[5].original->id);

    const HttpResult connected = s.call(
        "POST", "/connect", Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
    EXPECT_EQ(connected.status, 200) << connected.body;
    connector_ = parseJson(connected.body)["application"]["id"];
    for (const std::string text : {"def add(a, b):\n    return a + b\n",
                                   "The team agreed to move the review to Thursday afternoon.",
                                   "SELECT name, age FROM people WHERE age > 30 ORDER BY age;\n",
                                   "{\"name\": \"kalvex\", \"values\": [1, 2.5, true, null]}\n",
                                   "Grüße aus Köln: naïve café, 東京 — ünïcödé\n"}) {
      const HttpResult created = s.call("POST", "/" + connector_ + "/create",
                                        Json{{"asset", {{"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}.dump());
      EXPECT_EQ(created.status, 200) << created.body;
    }
  }

  // What the route answered when it made its text whole on the loop.
  std::string snapshotJson() {
    return s.loop().call([this] { return dumpJson(record::toJson(s.assetsFacade().snapshot())); });
  }
  static std::string contentType(const std::string& text) {
    return isAscii(text) ? "application/json" : "application/json; charset=utf-8";
  }

  ConnectorsService s;
  std::string connector_;
};

TEST_F(CollectionAnswers, RelatedAndItsConsoleCopyAreTheSnapshotsJson) {
  for (const char* round : {"made", "kept"}) {
    SCOPED_TRACE(round);
    const std::string expected = snapshotJson();
    ASSERT_NE(expected.find("large"), std::string::npos);
    ::testing::internal::CaptureStdout();
    const HttpResult related = s.call("GET", "/assets/related");
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(related.status, 200) << related.body.substr(0, 300);
    EXPECT_TRUE(related.body == expected) << related.body.substr(0, 300) << "\n" << expected.substr(0, 300);
    EXPECT_EQ(related.header("content-type"), contentType(expected));
    EXPECT_NE(console.find("RELATED INIT\n" + expected + "\n"), std::string::npos) << console.substr(0, 300);
  }
  // A HEAD request asks for no piece: the console still gets the whole copy, made on the listing
  // thread, ahead of the listing asked next.
  const std::string expected = snapshotJson();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.call("HEAD", "/assets/related").status, 200);
  EXPECT_EQ(s.call("GET", "/assets").status, 200);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("RELATED INIT\n" + expected + "\n"), std::string::npos) << console.substr(0, 300);
}

TEST_F(CollectionAnswers, AConnectorSnapshotIsTheSnapshotsRecordsInConnectorForm) {
  for (const char* round : {"made", "kept"}) {
    SCOPED_TRACE(round);
    const HttpResult answer = s.call("GET", "/" + connector_ + "/snapshot");
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const auto context = record::fromJson<connector::Context>(parseJson(answer.body)["context"]);
    const core::Assets assets = s.loop().call([this] { return s.assetsFacade().snapshot(); });
    ASSERT_EQ(assets.iterable->size(), 45u);  // the damaged one left out
    const std::string expected = dumpJson(record::toJson(
        connector::ConnectorSnapshot{.context = context, .assets = convertRecord<connector::Assets>(assets)}));
    EXPECT_TRUE(answer.body == expected) << answer.body.substr(0, 300) << "\n" << expected.substr(0, 300);
    EXPECT_EQ(answer.header("content-type"), contentType(expected));
  }
}

}  // namespace
}  // namespace kalvex::service

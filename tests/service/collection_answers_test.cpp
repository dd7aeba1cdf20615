// The collection answers made off the loop and written in pieces give, byte for byte, what making
// them whole on the loop from AssetsDatabaseFacade::snapshot gave: GET "/assets/related" (and
// its console copy), a connector's GET "/<application>/snapshot" and an advised save suggestion
// (POST "/<application>/suggestion"; also on a store of two assets), on a store of varied assets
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

std::string contentType(const std::string& text) {
  return isAscii(text) ? "application/json" : "application/json; charset=utf-8";
}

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

const std::string kUnlikePython =
    "class Inventory:\n    def __init__(self):\n        self.items = {}\n\n    def restock(self, name, count):\n"
    "        if count <= 0:\n            raise ValueError('count')\n        self.items[name] = self.items.get(name, 0) + count\n";

// Asks for a suggestion about a Python fragment unlike every stored one: saving it is advised,
// and the answer must be the suggestion record written whole, with the compared stored assets in
// connector form (`many`: more than 32 of them, picked from the listing; else read one by one).
void expectAdvisedSuggestionIsWhole(ConnectorsService& s, const std::string& connector, bool many) {
  const Json body{{"asset", {{"format", {{"fragment", {{"string", {{"raw", kUnlikePython}}}, {"metadata", {{"ext", "py"}}}}}}}}}};
  const HttpResult answer = s.call("POST", "/" + connector + "/suggestion", body.dump());
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  // The scores are the engine's; the rest is the suggestion made whole from the stored records.
  const Json distribution = parseJson(answer.body)["distribution"];
  ASSERT_EQ(distribution.size() > 32, many) << distribution.size();
  ASSERT_GT(distribution.size(), 0u) << answer.body.substr(0, 300);
  const core::Assets stored = s.loop().call([&s] { return s.assetsFacade().snapshot(); });
  core::Assets compared;
  record::OrderedMap<record::Number> scores;
  for (const auto& [id, score] : distribution.items()) {
    for (const auto& asset : *stored.iterable) {
      if (asset.id.get() == id) compared.iterable->push_back(asset);
    }
    scores.set(id, score.get<double>());
  }
  const connector::Suggestion whole{
      .reuse = connector::ReuseSuggestion{.suggested = false, .assets = connector::Assets{}},
      .save = connector::SaveSuggestion{.suggested = true},
      .target = connector::SuggestionTarget{.seed = record::fromJson<connector::SeededConnectorCreation>(body), .vector = 0},
      .assets = convertRecord<connector::Assets>(compared),
      .distribution = std::move(scores)};
  const std::string expected = dumpJson(record::toJson(whole));
  EXPECT_TRUE(answer.body == expected) << answer.body.substr(0, 300) << "\n" << expected.substr(0, 300);
  EXPECT_EQ(answer.header("content-type"), contentType(expected));
}

TEST_F(CollectionAnswers, AnAdvisedSuggestionOfManyAssetsIsTheSuggestionRecordWrittenWhole) {
  expectAdvisedSuggestionIsWhole(s, connector_, true);
}

TEST(CollectionAnswersOfFew, AnAdvisedSuggestionOfAFewAssetsIsTheSuggestionRecordWrittenWhole) {
  ConnectorsService s;
  s.storeAllDirectly({packagedPythonAsset("def add(a, b):\n    return a + b\n"),
                      packagedPythonAsset("print('héllo, wörld')\n", {.name = "not plain ASCII"})});
  const HttpResult connected = s.call(
      "POST", "/connect", Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
  ASSERT_EQ(connected.status, 200) << connected.body;
  expectAdvisedSuggestionIsWhole(s, parseJson(connected.body)["application"]["id"], false);
}

// The suggestion reads the assets it compares and no others: on a store where few assets are of
// the fragment's language and no asset's text is kept yet, those alone are packaged (and kept),
// where reading the whole collection packaged every asset.
TEST(CollectionAnswersOfFew, AnAdvisedSuggestionPackagesTheAssetsItComparesAlone) {
  ConnectorsService s;
  std::vector<core::Asset> stored;
  for (int i = 0; i < 40; ++i) stored.push_back(packagedPythonAsset("print(" + std::to_string(i) + ")\n"));
  for (int i = 0; i < 200; ++i) {
    stored.push_back(packagedPythonAsset("SELECT id FROM t" + std::to_string(i) + ";\n", {},
                                         {.ext = core::Ext::sql, .specific = core::ClassificationSpecificEnum::sql}));
  }
  s.storeAllDirectly(stored);
  const HttpResult connected = s.call(
      "POST", "/connect", Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
  ASSERT_EQ(connected.status, 200) << connected.body;
  auto kept = [&s] { return s.loop().call([&s] { return s.assetsFacade().keptAssets(); }); };
  ASSERT_EQ(kept(), 0u);
  expectAdvisedSuggestionIsWhole(s, parseJson(connected.body)["application"]["id"], true);
  EXPECT_EQ(kept(), 40u) << "assets other than the compared ones were read";
}

}  // namespace
}  // namespace kalvex::service

// The assets, asset and format routes end to end: real runtime, real store, real models, the
// real OCR library, and a fake warehouse on 127.0.0.1 where monitoring rows are checked.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "common/date_time.h"
#include "common/json.h"
#include "common/utf8.h"
#include "database/content_files.h"
#include "ml/monitoring/fake_http_server.h"
#include "ml/monitoring/monitoring_settings.h"
#include "ml/monitoring/test_credential.h"
#include "ml/ocr/rendered_word.h"
#include "server/assets/assets_service.h"
#include "server/assets/collection_body.h"
#include "server/assets/fuzzy_search.h"
#include "server/support/deadline.h"
#include "server/support/raw_http.h"
#include "server/support/scoped_input_limits.h"
#include "server/support/outside_write_lock.h"
#include "server/support/websocket_client.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/failing_disk.h"

namespace kalvex::server {
namespace {

using kalvex::testing::FakeAnswer;
using kalvex::testing::FakeHttpServer;
using kalvex::testing::FakeRequest;
using testing::AssetsService;
using testing::HttpResult;

constexpr const char* kTables = "/bigquery/v2/projects/proj-1/datasets/CodeModelMonitoring/tables/";

Json application() {
  return Json{{"id", "app-1"}, {"name", "VS_CODE"},     {"version", "1.0.0"},
              {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};
}

std::string fragmentSeed(const std::string& text, Json metadata = nullptr) {
  Json seed{{"type", "SEEDED_ASSET"},
            {"asset", {{"application", application()}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}};
  if (!metadata.is_null()) seed["asset"]["metadata"] = metadata;
  return seed.dump();
}

// `raw`: a JSON list of byte values, as sent (values outside 0..255 included).
std::string rawBytesSeed(const Json& raw, const char* kind = "fragment") {
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", application()}, {"format", {{kind, {{"bytes", {{"raw", raw}}}}}}}}}}
      .dump();
}

// A seed whose format is `format` as given.
std::string withFormat(Json format) {
  Json seed = parseJson(fragmentSeed("x"));
  seed["asset"]["format"] = std::move(format);
  return seed.dump();
}

std::string bytesSeed(const std::vector<uint8_t>& bytes, const char* kind = "fragment") {
  Json raw = Json::array();
  for (uint8_t b : bytes) raw.push_back(b);
  return rawBytesSeed(raw, kind);
}

std::vector<uint8_t> pngOf(const std::string& word) {
  const auto image = kalvex::testing::renderWord(word);
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return out;
}

std::string gunzipFile(const std::filesystem::path& path) {
  const auto raw = database::gzipDecompress(database::readWholeFile(path));
  return {raw.begin(), raw.end()};
}

// The warehouse and its token endpoint in one fake; monitoring is configured while it lives.
class WarehouseTest : public ::testing::Test {
 protected:
  WarehouseTest()
      : warehouse_([](const FakeRequest& r) {
          if (r.target == "/token") {
            return FakeAnswer{200, Json{{"access_token", "tok"}, {"expires_in", 3599}, {"token_type", "Bearer"}}.dump()};
          }
          return FakeAnswer{200, R"({"kind":"bigquery#tableDataInsertAllResponse"})"};
        }) {
    ::ml::setMonitoringSettings({kalvex::testing::credentialJson(warehouse_.base() + "/token"), "", "",
                                 warehouse_.base() + "/bigquery/v2"});
    service_ = std::make_unique<AssetsService>();
  }
  ~WarehouseTest() override {
    service_.reset();
    ::ml::setMonitoringSettings({});
  }

  Json create(const std::string& seed) {
    const auto answer = service_->call("POST", "/assets/create", seed);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? parseJson(answer.body) : Json();
  }

  std::vector<FakeRequest> rows() { return warehouse_.requestsTo(kTables); }

  kalvex::testing::FailingDisk disk_;  // before the store opens, gone after it closes
  FakeHttpServer warehouse_;
  std::unique_ptr<AssetsService> service_;
};

TEST_F(WarehouseTest, PythonSnippetIsCodeWithItsContentFileAndTwoMonitoringRows) {
  const std::string code = "import os\n\ndef list_files(path):\n    for name in os.listdir(path):\n        print(name)\n";
  const Json asset = create(fragmentSeed(code));
  const Json& format = asset["formats"]["iterable"][0];
  EXPECT_EQ(format["classification"]["generic"], "CODE");
  EXPECT_EQ(format["classification"]["specific"], "py");
  EXPECT_EQ(format["ext"], "py");
  EXPECT_EQ(format["role"], "BOTH");
  EXPECT_EQ(asset["name"], "Python Snippet");
  EXPECT_EQ(asset["creator"], "497f6eca-6276-4993-bfeb-53cbbbba6f08");
  EXPECT_EQ(format["bytes"]["value"], static_cast<int64_t>(code.size()));
  EXPECT_EQ(format["analysis"]["code"]["language"], "Python");
  EXPECT_EQ(gunzipFile(service_->contentFile(format["id"])), code);

  const auto sent = rows();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, std::string(kTables) + "codeVsText/insertAll");
  EXPECT_NE(sent[0].body.find("\"code\""), std::string::npos);
  EXPECT_EQ(sent[1].target, std::string(kTables) + "languageClassification/insertAll");
  EXPECT_NE(sent[1].body.find("Python"), std::string::npos);
}

TEST_F(WarehouseTest, EnglishParagraphIsTextWithOneRow) {
  const std::string text =
      "The weather was lovely this afternoon, so we walked along the river and talked about the books we had read "
      "over the summer holidays.";
  const Json asset = create(fragmentSeed(text));
  const Json& format = asset["formats"]["iterable"][0];
  EXPECT_EQ(format["classification"]["generic"], "TEXT");
  EXPECT_EQ(format["ext"], "text");
  EXPECT_EQ(asset["name"], "Text Snippet");
  EXPECT_EQ(asset["description"], "A bit of text");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_NE(rows()[0].body.find("\"text\""), std::string::npos);
}

// A reclassification is reported to the warehouse as the user's correction once it is stored. One
// that fails is not counted: its content file damaged (while the asset is known, or as found
// after a start, when the asset itself is read again) or the disk full. The damaged file is
// named to the client either way.
TEST_F(WarehouseTest, AReclassificationIsCountedOnlyOnceItIsStored) {
  const std::string text = "Remember to buy milk and eggs on the way home today, then call Ada.";
  const Json format = create(fragmentSeed(text))["formats"]["iterable"][0];
  const std::string formatId = format["id"];
  const std::string request = Json{{"ext", "py"}, {"format", format}}.dump();
  const auto forget = [&] {
    service_->loop().call([&] {
      storage::Package::forgetContent(formatId);
      return 0;
    });
  };
  const auto damage = [&](bool afterAStart) {
    std::ofstream(service_->contentFile(formatId), std::ios::trunc);
    if (afterAStart) forget();
  };
  const auto restore = [&] {
    database::writeWholeFile(service_->contentFile(formatId),
                             database::gzipCompress(std::vector<uint8_t>(text.begin(), text.end())), false);
    forget();
  };
  const struct {
    const char* name;
    std::function<void()> fail;
    std::function<void()> mend;
    int status;
    const char* message;
  } cases[] = {
      {"damaged while known", [&] { damage(false); }, restore, 500, "is damaged"},
      {"damaged after a start", [&] { damage(true); }, restore, 500, "is damaged"},
      {"disk full", [&] { disk_.refuse(kalvex::testing::FailingDisk::Refusal::kNoSpace); },
       [&] { disk_.refuse(kalvex::testing::FailingDisk::Refusal::kNone); }, 507, "The disk is full"},
  };
  const size_t created = rows().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    const auto answer = service_->call("POST", "/format/reclassify", request);
    c.mend();
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
    if (c.status == 500) {
      EXPECT_NE(answer.body.find("(Formats/" + formatId + ".trovel)"), std::string::npos);
    }
    EXPECT_EQ(rows().size(), created);
  }
  const auto stored = service_->call("POST", "/format/reclassify", request);
  ASSERT_EQ(stored.status, 200) << stored.body;
  const auto sent = rows();
  ASSERT_EQ(sent.size(), created + 1);
  EXPECT_EQ(sent.back().target, std::string(kTables) + "userCorrections/insertAll");
  EXPECT_NE(sent.back().body.find("\"py\""), std::string::npos) << sent.back().body;
  EXPECT_NE(sent.back().body.find("\"text\""), std::string::npos) << sent.back().body;
}

// The search's answer as records give it: each asset's fields taken from its freshly packaged
// record, the hits' records written whole.
std::string searchedRecords(const std::vector<core::Asset>& assets, const std::string& query) {
  std::vector<storage::SearchFields> fields;
  for (const auto& a : assets) fields.push_back(storage::SearchFields::of(a));
  const SearchHits found = matchFields(fields, query);
  core::SearchedAssets out{.iterable = std::vector<core::SearchedAsset>{}, .suggested = found.suggested,
                           .exact = found.exact};
  for (const SearchHit& hit : found.hits) {
    out.iterable->push_back(
        core::SearchedAsset{.asset = assets[hit.index], .exact = hit.exact, .score = hit.score, .match = hit.match});
  }
  return dumpJson(record::toJson(out));
}

class AssetsRoutes : public ::testing::Test {
 protected:
  Json create(const std::string& seed) {
    const auto answer = service.call("POST", "/assets/create", seed);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? parseJson(answer.body) : Json();
  }
  size_t contentFiles() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(service.data() / "Kalvex" / "Formats")) n += e.is_regular_file();
    return n;
  }
  // Stores `count` Python assets of about 20 KB each at once, without classification.
  void storeMany(int count, const std::string& first) {
    std::vector<core::Asset> assets;
    for (int i = 0; i < count; ++i) assets.push_back(testing::packagedPythonAsset(first + std::string(20 * 1024, '#') + std::to_string(i)));
    service.loop().call([&] {
      service.storeAllDirectly(assets);
      return 0;
    });
  }
  // Polls the asset until `done` holds; the last asset read. Only the test deadline bounds the
  // wait: text recognition is slow on a busy machine.
  Json waitForAsset(const std::string& id, const std::function<bool(const Json&)>& done) {
    Json last;
    testing::pollUntil(
        [&] {
          const auto answer = service.call("GET", "/assets/" + id);
          if (answer.status != 200) return false;
          last = parseJson(answer.body);
          return done(last);
        },
        std::chrono::milliseconds(20));
    return last;
  }

  AssetsService service;
};

TEST_F(AssetsRoutes, ListGetAndDelete) {
  const Json asset = create(fragmentSeed("SELECT name FROM users WHERE id = 1;"));
  const std::string id = asset["id"];
  const Json list = parseJson(service.call("GET", "/assets").body);
  ASSERT_EQ(list["iterable"].size(), 1u);
  EXPECT_EQ(list["iterable"][0]["id"], id);
  EXPECT_EQ(service.call("GET", "/assets/" + id).status, 200);

  const auto missing = service.call("GET", "/assets/no-such-asset");
  EXPECT_EQ(missing.status, 410);
  EXPECT_EQ(missing.body, "\"Asset was not found.\"");
  EXPECT_EQ(service.call("GET", "/assets/recommended").body, R"({"iterable":[]})");
  EXPECT_EQ(service.call("POST", "/assets/usage/search", "\"x\"").status, 500);
  EXPECT_EQ(service.call("GET", "/assets/usage/create").status, 404);

  const auto deleted = service.call("POST", "/assets/" + id + "/delete");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, "\"" + id + "\"");
  EXPECT_EQ(contentFiles(), 0u);
  const auto again = service.call("POST", "/assets/" + id + "/delete");
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(again.body, "\"Asset Deletion Failed, likely your asset has already been deleted\"");
}

TEST_F(AssetsRoutes, RefusedSeedsLeaveNoContentFile) {
  const Json bothKinds{{"type", "SEEDED_ASSET"},
                       {"asset",
                        {{"application", application()},
                         {"format", {{"fragment", {{"string", {{"raw", "a"}}}}}, {"file", {{"string", {{"raw", "b"}}}}}}}}}};
  for (const std::string& seed : {bothKinds.dump(), fragmentSeed("<svg/>", Json{{"name", "x"}}),
                                  bytesSeed({0x25, 0x50, 0x44, 0x46, 0xff, 0xfe}), std::string("{\"type\":\"SEEDED_ASSET\"}"),
                                  std::string("not json"), bytesSeed({0x89, 0x50})}) {
    const auto answer = service.call("POST", "/assets/create", seed);
    if (seed.find("<svg/>") != std::string::npos) {
      EXPECT_EQ(answer.status, 200);  // SVG text without metadata takes the text road
      continue;
    }
    EXPECT_EQ(answer.status, 500) << seed;
    EXPECT_EQ(answer.body, R"({"error":"Internal Server Error"})");
  }
  EXPECT_EQ(contentFiles(), 1u);  // the SVG text's file alone
  Json svg = parseJson(fragmentSeed("<svg/>"));
  svg["asset"]["format"]["fragment"]["metadata"] = {{"ext", "svg"}};
  EXPECT_EQ(service.call("POST", "/assets/create", svg.dump()).status, 500);
  EXPECT_EQ(contentFiles(), 1u);
}

// Content at the edges of what a seed can carry: refused with the creation's own error, nothing
// stored. Long byte lists are read another way than short ones (held compactly), so both are here.
TEST_F(AssetsRoutes, EmptyContentAndByteValuesOutsideAByteAreRefused) {
  const auto byteList = [](size_t length, Json last) {
    Json raw = Json::array();
    for (size_t i = 0; i + 1 < length; ++i) raw.push_back(97);  // "a"
    raw.push_back(std::move(last));
    return raw;
  };
  const struct {
    const char* name;
    std::string seed;
    const char* error;
  } cases[] = {
      {"empty fragment string", fragmentSeed(""), "if all of the byte representations are empty"},
      {"neither fragment nor file", withFormat(Json::object()), "the properties fragment and file both null"},
      {"bytes and a string in one fragment",
       withFormat(Json{{"fragment", {{"bytes", {{"raw", Json::array({97})}}}, {"string", {{"raw", "a"}}}}}}),
       "if bytes and sting are both defined"},
      {"256 in a short list", rawBytesSeed(byteList(8, 256)), "A byte value must lie between 0 and 255; got 256."},
      {"256 in a long list", rawBytesSeed(byteList(4096, 256)), "A byte value must lie between 0 and 255; got 256."},
      {"-1 in a short list", rawBytesSeed(byteList(8, -1)), "A byte value must lie between 0 and 255; got -1."},
      {"-1 in a long list", rawBytesSeed(byteList(4096, -1)), "A byte value must lie between 0 and 255; got -1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    const auto answer = service.call("POST", "/assets/create", c.seed);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer.status, 500) << answer.body;
    EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
  }
  EXPECT_EQ(parseJson(service.call("GET", "/assets").body)["iterable"].size(), 0u);
  EXPECT_EQ(contentFiles(), 0u);
}

// The user's saved languages only sharpen a code classification: when they cannot be read, code
// is created and classified all the same.
TEST_F(AssetsRoutes, CodeIsClassifiedWhenTheSavedLanguagesCannotBeRead) {
  service.loop().call([&] {
    service.savedLanguages = []() -> std::vector<std::string> { throw std::runtime_error("the metrics are unreadable"); };
    return 0;
  });
  const Json asset = create(fragmentSeed("import os\n\ndef walk(path):\n    for name in os.listdir(path):\n        print(name)\n"));
  EXPECT_EQ(asset["formats"]["iterable"][0]["classification"]["specific"], "py") << asset.dump();
}

TEST_F(AssetsRoutes, FileAssetHasPreviewAndOriginalWithEqualContentAndByteCounts) {
  Json seed = parseJson(fragmentSeed(""));
  seed["asset"]["format"] = {{"file", {{"string", {{"raw", "print('héllo')"}}}, {"metadata", {{"name", "x"}, {"ext", "py"}}}}}};
  const Json asset = create(seed.dump());
  const Json& formats = asset["formats"]["iterable"];
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0]["role"], "PREVIEW");
  EXPECT_EQ(formats[1]["role"], "ORIGINAL");
  EXPECT_EQ(asset["preview"]["base"]["id"], formats[0]["id"]);
  EXPECT_EQ(asset["original"]["id"], formats[1]["id"]);
  EXPECT_EQ(asset["name"], "Python Snippet");
  EXPECT_EQ(formats[1]["bytes"]["value"], 15);  // bytes, not characters
  EXPECT_EQ(gunzipFile(service.contentFile(formats[0]["id"])), gunzipFile(service.contentFile(formats[1]["id"])));
}

TEST_F(AssetsRoutes, SearchFindsByTitleAndByFuzzyMatch) {
  create(fragmentSeed("The quick brown fox jumps over the lazy dog near the river bank today.", Json{{"name", "abc notes"}}));
  create(fragmentSeed("Completely different words live in this second text about cooking pasta.", Json{{"name", "pasta"}}));
  auto expectTitleFound = [&] {
    const Json title = parseJson(service.call("GET", "/assets/search?query=abc").body);
    ASSERT_GE(title["iterable"].size(), 1u);
    EXPECT_EQ(title["iterable"][0]["asset"]["name"], "abc notes");
    EXPECT_EQ(title["iterable"][0]["match"], "TITLE");
    EXPECT_EQ(title["exact"], 1);
  };
  expectTitleFound();

  const Json fuzzy = parseJson(service.call("GET", "/assets/search?query=ABC").body);
  ASSERT_GE(fuzzy["iterable"].size(), 1u);
  EXPECT_EQ(fuzzy["iterable"][0]["match"], "FUZZY");
  EXPECT_EQ(fuzzy["exact"], 0);
  const Json typo = parseJson(service.call("GET", "/assets/search?query=pastaa").body);
  ASSERT_GE(typo["iterable"].size(), 1u);
  EXPECT_EQ(typo["iterable"][0]["asset"]["name"], "pasta");
  EXPECT_EQ(service.call("GET", "/assets/search").status, 500);

  // Two characters in four UTF-8 bytes: found, but never exact.
  create(fragmentSeed("A short letter to a friend about the summer holidays by the sea.", Json{{"name", "\u00e9\u00e9 letter"}}));
  const Json accented = parseJson(service.call("GET", "/assets/search?query=%C3%A9%C3%A9").body);
  ASSERT_GE(accented["iterable"].size(), 1u) << accented.dump();
  EXPECT_EQ(accented["exact"], 0);
  EXPECT_EQ(accented["iterable"][0]["match"], "FUZZY");

  // Enough assets to be packaged off the loop: the same search finds the same first hits.
  storeMany(40, "def helper():\n    return 1\n");
  expectTitleFound();
  const Json helpers = parseJson(service.call("GET", "/assets/search?query=helper").body);
  EXPECT_GE(helpers["exact"], 40) << helpers["iterable"].size();
}

// The answer as matching freshly packaged records gives it: many assets (packaged off the loop,
// then kept), one whose content is large enough to be left out of its kept text, labels of every
// kind, and an asset that changes between two searches.
TEST_F(AssetsRoutes, SearchAnswersWhatMatchingFreshRecordsGivesThroughAChange) {
  std::vector<core::Asset> assets;
  for (int i = 0; i < 40; ++i) {
    testing::AssetLabels labels;
    if (i % 5 == 0) labels.name = "number " + std::to_string(i) + " notes \u00e9";
    if (i % 6 == 0) labels.description = "helper number " + std::to_string(i);
    if (i % 7 == 0) labels.tags = {core::SeededAssetTag{.text = "number 1"}, core::SeededAssetTag{.text = "misc"}};
    if (i % 9 == 0) {
      labels.websites = {core::SeededAssetWebsite{.url = "https://example.com/number/" + std::to_string(i), .name = "docs"}};
    }
    const std::string text = i % 4 == 0 ? "nothing alike " + std::to_string(i)
                                        : "def helper():\n    return 'number " + std::to_string(i) + "'\n";
    assets.push_back(testing::packagedPythonAsset(text + std::string(2048, '#'), labels));
  }
  const std::string large = std::string(300 * 1024, 'x') + " number 1 at the very end";
  assets.push_back(testing::packagedPythonAsset(large, {.name = "large"}));
  service.loop().call([&] {
    service.storeAllDirectly(assets);
    return 0;
  });
  auto expectAsFresh = [&] {
    const core::Assets records = service.collectionRecords();
    for (const char* query : {"number 1", "helper", "nu", "end", "zzzzzz"}) {
      SCOPED_TRACE(query);
      std::string target = "/assets/search?query=" + std::string(query);
      std::replace(target.begin(), target.end(), ' ', '+');
      const auto answer = service.call("GET", target);
      ASSERT_EQ(answer.status, 200) << answer.body;
      const std::string expected = searchedRecords(*records.iterable, query);
      EXPECT_EQ(answer.body, expected);
      // The charset is told as a text answer tells it.
      EXPECT_EQ(answer.header("content-type"),
                isAscii(expected) ? "application/json" : "application/json; charset=utf-8");
    }
  };
  for (const char* round : {"packaged", "kept"}) {
    SCOPED_TRACE(round);
    expectAsFresh();
  }
  // One asset renamed and described anew: its fields follow, the others' stay kept.
  Json changed = parseJson(service.call("GET", "/assets/" + *assets[3].id).body);
  changed["name"] = "number 1 renamed";
  changed["description"] = "no longer a helper";
  ASSERT_EQ(service.call("POST", "/asset/update", changed.dump()).status, 200);
  expectAsFresh();
}

// What a search finds by an asset's websites, tags and description, written out: each hit's
// asset (named for the fields it is found by), its match kind and whether it is exact, in the
// answer's order, with the answer's counts. Exact matches are case-sensitive; the fuzzy search
// is not, so the same query in capitals suggests the same assets.
TEST_F(AssetsRoutes, SearchFindsAssetsByTheirWebsitesTagsAndDescriptions) {
  using testing::packagedPythonAsset;
  auto site = [](const char* url) { return core::SeededAssetWebsite{.url = url, .name = "link"}; };
  const std::vector<core::Asset> assets{
      packagedPythonAsset("x = 1", {.name = "Web", .description = "", .websites = {site("https://example.org/guide")}}),
      packagedPythonAsset("x = 2", {.name = "Tagged", .description = "", .tags = {{.text = "kubernetes"}, {.text = "helm"}}}),
      packagedPythonAsset("x = 3", {.name = "Described", .description = "kubernetes cluster notes"}),
      packagedPythonAsset("x = 4", {.name = "Mixed", .description = "see example.org", .tags = {{.text = "helm"}},
                         .websites = {site("https://example.org/blog")}}),
      packagedPythonAsset("y = 5", {.name = "Plain", .description = ""})};
  service.loop().call([&] {
    service.storeAllDirectly(assets);
    return 0;
  });
  std::map<std::string, std::string> names;  // by asset id
  for (const auto& a : assets) names[*a.id] = *a.name;

  struct Case {
    const char* query;
    std::vector<std::string> hits;  // "<asset> <match>", then " exact" for an exact hit
    int exact, suggested;
  };
  for (const Case& c : {Case{"example.org", {"Mixed MULTIPLE exact", "Web WEBSITES exact"}, 2, 0},
                        Case{"kubernetes", {"Tagged TAGS exact", "Described DESCRIPTION exact"}, 2, 0},
                        Case{"EXAMPLE.ORG", {"Mixed FUZZY", "Web FUZZY"}, 0, 2}}) {
    SCOPED_TRACE(c.query);
    const auto answer = service.call("GET", std::string("/assets/search?query=") + c.query);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json found = parseJson(answer.body);
    std::vector<std::string> hits;
    for (const Json& hit : found["iterable"]) {
      const auto name = names.find(hit["asset"]["id"].get<std::string>());
      hits.push_back((name == names.end() ? "unknown" : name->second) + " " + hit["match"].get<std::string>() +
                     (hit["exact"].get<bool>() ? " exact" : ""));
    }
    EXPECT_EQ(hits, c.hits);
    EXPECT_EQ(found["exact"], c.exact);
    EXPECT_EQ(found["suggested"], c.suggested);
  }
}

// A content large enough to be left out of its kept text is read where the search runs: when its
// file is found damaged there, that asset is left out and the others are answered as before.
TEST_F(AssetsRoutes, ASearchLeavesOutALargeAssetWhoseContentFileIsDamaged) {
  storeMany(40, "print('plain')\n");
  const core::Asset large =
      testing::packagedPythonAsset(std::string(300 * 1024, 'p') + " plain", {.name = "plain large"});
  service.loop().call([&] {
    service.storeDirectly(large);
    return 0;
  });
  core::Assets records = service.collectionRecords();
  ASSERT_EQ(service.call("GET", "/assets/search?query=plain").status, 200);  // its texts kept
  std::erase_if(*records.iterable, [&](const core::Asset& a) { return *a.id == *large.id; });
  const std::string expected = searchedRecords(*records.iterable, "plain");
  const std::string formatId = *large.original->id;
  service.loop().call([&] {
    storage::Package::forgetContent(formatId);
    return 0;
  });
  std::ofstream(service.contentFile(formatId), std::ios::trunc);
  const auto found = service.call("GET", "/assets/search?query=plain");
  ASSERT_EQ(found.status, 200) << found.body.substr(0, 200);
  EXPECT_TRUE(found.body == expected) << found.body.substr(0, 200);
  // Its own routes, which read that content where they answer, say so.
  for (const std::string& route : {"/assets/" + *large.id, "/asset/" + *large.id}) {
    const auto answer = service.call("GET", route);
    EXPECT_EQ(answer.status, 500) << route;
    EXPECT_NE(answer.body.find("is damaged"), std::string::npos) << route << ": " << answer.body.substr(0, 200);
  }
}

// A text created with an empty description gets the classifier's, as one created without one
// does; a description that is given is kept.
TEST_F(AssetsRoutes, AnEmptyDescriptionAtCreationIsTheClassifiersOne) {
  const std::string prose =
      "The weather was lovely this afternoon, so we walked along the river and talked about the books we had read.";
  const std::string code = "import os\n\ndef list_files(path):\n    for name in os.listdir(path):\n        print(name)\n";
  for (const auto& [text, classifiers] : {std::pair{prose, "A bit of text"}, std::pair{code, "A bit of Python code"}}) {
    EXPECT_EQ(create(fragmentSeed(text))["description"], classifiers);
    EXPECT_EQ(create(fragmentSeed(text, Json{{"name", "Named"}}))["description"], classifiers);
    EXPECT_EQ(create(fragmentSeed(text, Json{{"description", ""}}))["description"], classifiers);
    EXPECT_EQ(create(fragmentSeed(text, Json{{"description", "mine"}}))["description"], "mine");
  }
}

TEST_F(AssetsRoutes, UpdateAndReclassify) {
  const Json asset = create(fragmentSeed(
      "Dear team, the meeting moves to Thursday afternoon because the room is booked on Wednesday. Thanks."));
  Json renamed = asset;
  renamed["name"] = "Meeting note";
  renamed["description"] = "Where Thursday's meeting is";
  const auto updated = service.call("POST", "/asset/update", renamed.dump());
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(parseJson(updated.body)["name"], "Meeting note");
  // The new description is answered and stored, as the name is.
  EXPECT_EQ(parseJson(updated.body)["description"], "Where Thursday's meeting is");
  const auto read = service.call("GET", "/asset/" + std::string(asset["id"]));
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(parseJson(read.body)["description"], "Where Thursday's meeting is");
  EXPECT_EQ(parseJson(read.body)["name"], "Meeting note");

  const Json body{{"ext", "py"}, {"asset", parseJson(updated.body)}};
  const auto reclassified = service.call("POST", "/asset/reclassify", body.dump());
  ASSERT_EQ(reclassified.status, 200) << reclassified.body;
  const Json format = parseJson(reclassified.body)["formats"]["iterable"][0];
  EXPECT_EQ(format["ext"], "py");
  EXPECT_EQ(format["classification"]["generic"], "CODE");
  EXPECT_EQ(format["classification"]["specific"], "py");
  // Text to code runs the language classifier: the stored code analysis carries its language.
  EXPECT_EQ(format["analysis"]["code"]["type"], "CODE");
  EXPECT_FALSE(format["analysis"]["code"].value("language", std::string()).empty()) << format["analysis"].dump();
  const auto stored = service.call("GET", "/format/" + std::string(format["id"]));
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(parseJson(stored.body)["analysis"]["code"], format["analysis"]["code"]);
  EXPECT_EQ(service.call("GET", "/format/no-such-format").status, 500);
  EXPECT_EQ(service.call("POST", "/format/usage/event").status, 404);
}

// A plug-in that syncs by the assets' `updated` time sees a reclassification: the answer, the
// asset's own read and the listing all carry an `updated` later than the one stored before it
// (set long past here, so that no clock step can hide the move).
TEST_F(AssetsRoutes, AReclassificationMovesTheAssetsUpdatedTime) {
  Json asset = create(fragmentSeed("Notes of the review: the draft goes out on Friday after the numbers are in."));
  asset["updated"]["value"] = "2021-03-04T05:06:07.000Z";
  const auto aged = service.call("POST", "/asset/update", asset.dump());
  ASSERT_EQ(aged.status, 200) << aged.body;
  const std::string id = asset["id"];
  auto updatedIn = [](const Json& record) { return DateTime::parseIso(record["updated"]["value"].get<std::string>()); };
  auto listed = [&] { return parseJson(service.call("GET", "/assets").body)["iterable"][0]; };
  const DateTime before = updatedIn(listed());
  ASSERT_EQ(before.micros, DateTime::parseIso("2021-03-04T05:06:07.000Z").micros);
  // Its format aged as well (no route sets a format's time), so that a move within the second
  // of its creation still shows.
  service.loop().call([&] {
    service.database().connection().execute("UPDATE moor_formats SET updated = ? WHERE asset = ?;",
                                            {before.micros / 1'000'000, id});
    return 0;
  });

  const auto reclassified =
      service.call("POST", "/asset/reclassify", Json{{"ext", "py"}, {"asset", parseJson(aged.body)}}.dump());
  ASSERT_EQ(reclassified.status, 200) << reclassified.body;
  const auto read = service.call("GET", "/asset/" + id);
  ASSERT_EQ(read.status, 200) << read.body;
  ASSERT_EQ(listed()["id"], id);
  for (const auto& [where, record] : {std::pair{"answer", parseJson(reclassified.body)},
                                      std::pair{"read", parseJson(read.body)}, std::pair{"listing", listed()}}) {
    EXPECT_GT(updatedIn(record).micros, before.micros) << where << ": " << record["updated"].dump();
    // A plug-in that syncs formats by their time sees the format's new classification.
    for (const Json& format : record["formats"]["iterable"]) {
      EXPECT_GT(updatedIn(format).micros, before.micros) << where << ", format: " << format["updated"].dump();
    }
  }
  const Json format = parseJson(service.call("GET", "/format/" + std::string(asset["original"]["id"])).body);
  EXPECT_GT(updatedIn(format).micros, before.micros) << "format read: " << format["updated"].dump();
}

// Catches code reclassified to a text extension keeping its code classification: the answer and
// the stored format are classified TEXT.
TEST_F(AssetsRoutes, CodeReclassifiedToATextExtensionIsClassifiedText) {
  const Json code = create(fragmentSeed("import os\n\ndef list_files(path):\n    for name in os.listdir(path):\n"
                                        "        print(name)\n"))["formats"]["iterable"][0];
  ASSERT_EQ(code["classification"]["generic"], "CODE");
  const auto answer = service.call("POST", "/format/reclassify", Json{{"ext", "txt"}, {"format", code}}.dump());
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto stored = service.call("GET", "/format/" + std::string(code["id"]));
  ASSERT_EQ(stored.status, 200) << stored.body;
  for (const Json& format : {parseJson(answer.body), parseJson(stored.body)}) {
    EXPECT_EQ(format["ext"], "txt");
    EXPECT_EQ(format["classification"]["generic"], "TEXT") << format["classification"].dump();
    EXPECT_EQ(format["classification"]["specific"], "txt");
  }
}

// An update that cannot be read back is not kept: a preview naming no stored format would
// otherwise fail every later listing.
TEST_F(AssetsRoutes, AnUpdateThatCannotBeReadBackIsNotKept) {
  const Json asset = create(fragmentSeed("A short note on the garden and the roses by the gate."));
  Json broken = asset;
  broken["preview"]["base"] = Json{{"id", "no-such-format"}};
  EXPECT_EQ(service.call("POST", "/asset/update", broken.dump()).status, 500);
  const auto listed = service.call("GET", "/assets");
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(parseJson(listed.body)["iterable"][0]["preview"]["base"]["id"], asset["preview"]["base"]["id"]);
}

TEST_F(AssetsRoutes, FormatIdWithASlashIsRefusedWithoutReadingAFile) {
  const Json asset = create(fragmentSeed("Plain words about a quiet morning walk in the park with friends and a dog."));
  Json format = asset["formats"]["iterable"][0];
  // A file the traversal would reach if the id were used as a path.
  std::ofstream(service.data() / "Kalvex" / "secret.trovel") << "x";
  for (const std::string id : {"../secret", "a/b", "..", "a\\b"}) {
    format["id"] = id;
    const Json body{{"ext", "py"}, {"format", format}};
    const auto answer = service.call("POST", "/format/reclassify", body.dump());
    EXPECT_EQ(answer.status, 500) << id;
  }
}

// Reclassifying a text as code reads its content file again, though the asset is still known
// to the service: a file damaged meanwhile is named as such, like the asset's own routes name it,
// and is kept as it is.
TEST_F(AssetsRoutes, ReclassifyingATextWhoseContentFileIsDamagedSaysSo) {
  const Json asset = create(fragmentSeed("Remember to buy milk and eggs on the way home today, then call Ada."));
  const Json format = asset["formats"]["iterable"][0];
  const std::string formatId = format["id"];
  std::ofstream(service.contentFile(formatId), std::ios::trunc);
  const auto answer = service.call("POST", "/format/reclassify", Json{{"ext", "py"}, {"format", format}}.dump());
  EXPECT_EQ(answer.status, 500);
  EXPECT_NE(answer.body.find("is damaged"), std::string::npos) << answer.body;
  EXPECT_TRUE(std::filesystem::exists(service.contentFile(formatId)));
  EXPECT_EQ(std::filesystem::file_size(service.contentFile(formatId)), 0u);
}

TEST_F(AssetsRoutes, StreamPushesOnCreateAndDeleteAndASecondSocketClosesTheFirst) {
  using testing::ClientSocket;
  asio::io_context io;
  auto connect = [&] {
    auto ws = std::make_unique<ClientSocket>(io);
    ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(service.port())));
    ws->handshake("localhost:" + std::to_string(service.port()), "/assets/stream");
    return ws;
  };
  auto read = [&io](ClientSocket& ws) { return parseJson(testing::readTextWithin(io, ws, "The assets stream")); };
  auto first = connect();
  EXPECT_EQ(read(*first)["iterable"].size(), 0u);
  const Json asset = create(fragmentSeed("Notes for the trip: passport, tickets, charger and a warm jacket."));
  EXPECT_EQ(read(*first)["iterable"].size(), 1u);
  service.call("POST", "/assets/" + std::string(asset["id"]) + "/delete");
  EXPECT_EQ(read(*first)["iterable"].size(), 0u);

  auto second = connect();
  EXPECT_EQ(read(*second)["iterable"].size(), 0u);
  beast::flat_buffer buffer;
  EXPECT_EQ(testing::readWithin(io, *first, buffer, "The close of the first socket"), beast::websocket::error::closed);
  create(fragmentSeed("Another short note about groceries: milk, bread, apples and cheese."));
  EXPECT_EQ(read(*second)["iterable"].size(), 1u);
  second->close(beast::websocket::close_code::normal);
}

// Stream clients of the tests: connected to the service, read with a deadline.
class StreamRoutes : public AssetsRoutes {
 protected:
  std::unique_ptr<testing::ClientSocket> connect(bool deflate = false) {
    auto ws = std::make_unique<testing::ClientSocket>(io);
    ws->read_message_max(0);  // the large collections below pass Beast's default
    beast::websocket::permessage_deflate offer;
    offer.client_enable = deflate;
    ws->set_option(offer);
    // A small fixed receive window: a client that does not read holds up a write soon.
    ws->next_layer().open(tcp::v4());
    ws->next_layer().set_option(asio::socket_base::receive_buffer_size(64 * 1024));
    ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(service.port())));
    ws->handshake("localhost:" + std::to_string(service.port()), "/assets/stream");
    return ws;
  }
  // Messages of the large collections below are many megabytes, made and read through a small
  // window: only a hang guard bounds the read, as a busy machine stretches it.
  static constexpr std::chrono::seconds kLargeRead{600};
  size_t readCount(testing::ClientSocket& ws) {
    return parseJson(testing::readTextWithin(io, ws, "The assets stream", kLargeRead))["iterable"].size();
  }
  // Assets whose collection is far larger than the sockets' buffers (each content is listed
  // several times in an asset's JSON), stored in one commit.
  void storeLarge(int count) {
    std::vector<core::Asset> assets;
    for (int i = 0; i < count; ++i) assets.push_back(testing::packagedPythonAsset(std::string(400 * 1024, 'x') + std::to_string(i)));
    service.loop().call([&] {
      service.storeAllDirectly(assets);
      return 0;
    });
  }
  void storeSmall() {
    const core::Asset asset = testing::packagedPythonAsset("print('small')\n");
    service.loop().call([&] {
      service.storeDirectly(asset);
      return 0;
    });
  }
  bool follows() {
    return service.loop().call([this] { return service.assets->followsChanges(); });
  }
  // Whether the server stops following changes within five seconds.
  bool stopsFollowing() {
    for (int i = 0; i < 250 && follows(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !follows();
  }

  asio::io_context io;
};

// While a message is still being taken, changes only mark the socket behind: it then gets the
// newest collection once, not one message per change it missed. Its going ends the following.
TEST_F(StreamRoutes, ASocketThatIsBehindGetsOnlyTheNewestCollection) {
  auto ws = connect();
  EXPECT_EQ(readCount(*ws), 0u);
  EXPECT_TRUE(follows());
  storeLarge(8);  // its message waits for the client, which reads nothing yet
  for (int i = 0; i < 3; ++i) storeSmall();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Changes that come one by one while that message is still being taken are not queued either.
  for (int i = 0; i < 3; ++i) {
    storeSmall();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The message under way may have taken the first small ones too, when they came while it
  // waited for its turn; whatever came after it, the socket gets once, as one newest collection.
  const size_t first = readCount(*ws);
  EXPECT_GE(first, 8u);
  if (first < 14u) {
    EXPECT_EQ(readCount(*ws), 14u);
  }
  // Nothing was queued for the changes it missed: the next message is the next change's.
  storeSmall();
  EXPECT_EQ(readCount(*ws), 15u);
  storeSmall();
  EXPECT_EQ(readCount(*ws), 16u);

  ws->close(beast::websocket::close_code::normal);
  EXPECT_TRUE(stopsFollowing());
  storeSmall();
  EXPECT_FALSE(follows());
}

// A plain message is made while it is written, so its time runs until the socket has taken it:
// after a client that took a large one slowly, the next change waits about as long again.
TEST_F(StreamRoutes, APlainMessageTakenSlowlyHoldsBackTheNextOneAsLongAgain) {
  auto ws = connect();
  EXPECT_EQ(readCount(*ws), 0u);
  storeLarge(8);
  constexpr auto kSlow = std::chrono::milliseconds(800);
  std::this_thread::sleep_for(kSlow);  // the message waits for the client meanwhile
  EXPECT_EQ(readCount(*ws), 8u);
  const auto taken = std::chrono::steady_clock::now();
  storeSmall();
  EXPECT_EQ(readCount(*ws), 9u);
  EXPECT_GE(std::chrono::steady_clock::now() - taken, kSlow / 2);
  ws->close(beast::websocket::close_code::normal);
}

// A collection that cannot be put together (here an asset's row names an original format that
// no row holds) fails that message alone: the stream skips it, and once the collection reads
// again the next change reaches the client (the stream does not wait for the skipped message).
TEST_F(StreamRoutes, AMessageThatCannotBeMadeIsSkippedAndTheNextChangeIsSent) {
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "plain");
    auto ws = connect(deflate);
    const size_t before = readCount(*ws);
    const core::Asset broken = testing::packagedPythonAsset("print('broken')\n");
    const auto setOriginal = [&](const std::string& format) {
      service.database().connection().execute("UPDATE moor_assets SET original = '" + format + "' WHERE id = '" +
                                               *broken.id + "';");
    };
    // Stored and broken in one loop turn: the message of that change is made from the broken rows.
    service.loop().call([&] {
      service.storeDirectly(broken);
      setOriginal("no-such-format");
      return 0;
    });
    EXPECT_EQ(service.call("GET", "/assets").status, 500);
    service.loop().call([&] {
      setOriginal(*broken.original->id);
      return 0;
    });
    storeSmall();
    EXPECT_GT(readCount(*ws), before);
    EXPECT_EQ(parseJson(service.call("GET", "/assets").body)["iterable"].size(), before + 2);
    ws->close(beast::websocket::close_code::normal);
  }
}

// A stream message is the listing's text, whether it is deflated in pieces on several threads or
// sent plain piece by piece as it is made.
TEST_F(StreamRoutes, EachMessageIsTheListingsTextWithOrWithoutDeflate) {
  storeLarge(8);
  storeSmall();
  const std::string listed = testing::httpCall(service.port(), "GET", "/assets", {}, "", kLargeRead).body;
  ASSERT_GT(listed.size(), 8u * 1024 * 1024);  // many pieces either way
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "plain");
    auto ws = connect(deflate);
    EXPECT_EQ(testing::readTextWithin(io, *ws, "The assets stream", kLargeRead), listed);
    ws->close(beast::websocket::close_code::normal);
  }
}

// A large content that the kept texts leave out is read when a message is made: when its file
// is damaged, its asset is left out of the stream's messages as out of the listing, and the
// others still reach the client.
TEST_F(StreamRoutes, ADamagedLargeContentLeavesOnlyItsAssetOutOfTheMessages) {
  storeLarge(2);
  storeSmall();
  const Json victim = parseJson(service.call("GET", "/assets").body)["iterable"][1];
  const std::string formatId = victim["original"]["id"];
  service.loop().call([&] {
    storage::Package::forgetContent(formatId);  // read from its file again, as after a start
    return 0;
  });
  std::ofstream(service.contentFile(formatId), std::ios::trunc);
  const auto listed = service.call("GET", "/assets");
  ASSERT_EQ(listed.status, 200) << listed.body;
  ASSERT_EQ(parseJson(listed.body)["iterable"].size(), 2u);
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "plain");
    auto ws = connect(deflate);
    EXPECT_EQ(testing::readTextWithin(io, *ws, "The assets stream"), listed.body);
    ws->close(beast::websocket::close_code::normal);
  }
}

// A deflated message is joined from each asset's kept piece: a change of one asset deflates that
// asset alone, and the message is still exactly the listing's text. The collection's order is
// kept between messages, not read whole again for them.
TEST_F(StreamRoutes, AChangeOfOneAssetDeflatesThatAssetAlone) {
  storeMany(40, "print('kept')\n");
  auto ws = connect(true);
  const std::string first = testing::readTextWithin(io, *ws, "The assets stream");
  EXPECT_EQ(first, service.call("GET", "/assets").body);
  const auto made = [&] { return service.loop().call([this] { return service.assets->deflatedPiecesMade(); }); };
  const auto orderReads = [&] { return service.loop().call([this] { return service.assetsFacade().wholeOrderReads(); }); };
  const uint64_t readsBefore = orderReads();
  const uint64_t before = made();
  EXPECT_EQ(before, 40u);
  Json renamed = parseJson(first)["iterable"][17];
  renamed["name"] = "Renamed in the middle";
  ASSERT_EQ(service.call("POST", "/asset/update", renamed.dump()).status, 200);
  const std::string second = testing::readTextWithin(io, *ws, "The assets stream");
  EXPECT_EQ(second, service.call("GET", "/assets").body);
  EXPECT_EQ(parseJson(second)["iterable"][17]["name"], "Renamed in the middle");
  EXPECT_EQ(made() - before, 1u);
  EXPECT_EQ(orderReads(), readsBefore);
  ws->close(beast::websocket::close_code::normal);
}

// Joined pieces reach a real client library whole, whatever it agreed on: each message, after a
// change of the last asset and after a new first one, is the listing's text.
TEST_F(StreamRoutes, EveryKindOfClientReadsTheListingsTextAfterEachChange) {
  storeMany(40, "print('kept')\n");
  const auto script = std::filesystem::path(KALVEX_TEST_DATA) / ".." / "server" / "assets" / "stream_client.py";
  std::vector<std::string> command{"/usr/bin/python3", script.string(), std::to_string(service.port())};
  std::string wanted;
  for (const auto& variant : testing::deflateVariants()) {
    command.push_back(variant.name);
    wanted += std::string(variant.name) + " " + variant.answered + "\nsame\nsame\nsame\n";
  }
  const auto ran = kalvex::testing::runTool(command, std::chrono::seconds(120));
  ASSERT_EQ(ran.exitCode, 0) << ran.output;
  EXPECT_EQ(ran.output, wanted);
}

// A client that goes away without the closing handshake (its process killed, its machine asleep)
// is noticed at once: the following ends without waiting for a change to write.
TEST_F(StreamRoutes, AClientThatDropsItsConnectionEndsTheFollowing) {
  auto ws = connect();
  EXPECT_EQ(readCount(*ws), 0u);
  EXPECT_TRUE(follows());
  ws->next_layer().close();
  EXPECT_TRUE(stopsFollowing());
}

TEST_F(StreamRoutes, AClientThatStopsReadingIsClosedPastTheStallBound) {
  {
    InputLimits limits = InputLimits::current();
    limits.streamStallSeconds = 1;
    testing::ScopedInputLimits scoped(limits);
    auto ws = connect();
    EXPECT_EQ(readCount(*ws), 0u);
    storeLarge(8);
    EXPECT_TRUE(stopsFollowing());
    // What reached the client before the cut is there to read; then the connection ends.
    beast::flat_buffer buffer;
    beast::error_code ended;
    for (int i = 0; i < 3 && !ended; ++i) {
      buffer.consume(buffer.size());
      ended = testing::readWithin(io, *ws, buffer, "The end of a stalled stream");
    }
    EXPECT_TRUE(ended);
  }
  // A new client is served again.
  auto next = connect();
  EXPECT_EQ(readCount(*next), 8u);
  next->close(beast::websocket::close_code::normal);
}

// GET "/assets" answers exactly the text that packaging every asset by itself gives, from the
// first listing, from the kept text, and after each kind of change.
TEST_F(AssetsRoutes, ListingIsTheTextOfPackagingEachAssetThroughEveryChange) {
  auto expectSame = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto first = service.call("GET", "/assets");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, service.collectionPackagedOneByOne());
    EXPECT_EQ(service.call("GET", "/assets").body, first.body);
  };
  expectSame("empty");
  const Json text = create(fragmentSeed("Shopping list for the weekend: apples, pears, flour, eggs and some butter.",
                                        Json{{"tags", Json::array({Json{{"text", "home"}}})},
                                             {"websites", Json::array({Json{{"url", "https://example.com"}, {"name", "Example"}}})}}));
  create(fragmentSeed("import os\n\ndef walk(path):\n    for name in os.listdir(path):\n        print(name)\n"));
  create(Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", application()},
                         {"format", {{"file", {{"string", {{"raw", "fn main() { println!(\"hi\"); }"}}}, {"metadata", {{"ext", "rs"}}}}}}}}}}
             .dump());
  expectSame("text, code and file assets");
  const Json image = create(bytesSeed(pngOf("HELLO")));
  waitForAsset(image["id"], [](const Json& a) { return a["formats"]["iterable"].size() == 3; });
  expectSame("an image with its text read");
  Json renamed = text;
  renamed["name"] = "Weekend";
  EXPECT_EQ(service.call("POST", "/asset/update", renamed.dump()).status, 200);
  expectSame("a rename");
  EXPECT_EQ(service.call("POST", "/assets/" + std::string(text["id"]) + "/delete").status, 200);
  expectSame("a deletion");
}

// A listing larger than many pieces: the bytes of the text put together whole, sent in chunks
// instead of with a length, with the charset the whole text's ASCII check gives; HEAD gives the
// same head and no body.
TEST_F(AssetsRoutes, ALargeListingIsWrittenInPiecesAndArrivesWhole) {
  storeMany(60, "print('plain')\n");
  auto expectWhole = [&](const char* when, const char* contentType) {
    SCOPED_TRACE(when);
    const auto listed = service.call("GET", "/assets");
    ASSERT_EQ(listed.status, 200);
    EXPECT_GT(listed.body.size(), 8 * CollectionBody::kPieceBytes);
    const std::string whole = service.collectionPackagedOneByOne();
    EXPECT_EQ(listed.body, whole);
    EXPECT_EQ(parseJson(listed.body), parseJson(whole));
    EXPECT_EQ(listed.header("content-type"), contentType);
    EXPECT_EQ(listed.header("transfer-encoding"), "chunked");
    EXPECT_FALSE(listed.hasHeader("content-length"));
    const auto head = service.call("HEAD", "/assets");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(head.headers, listed.headers);
  };
  expectWhole("packaged", "application/json");
  expectWhole("kept", "application/json");
  storeMany(1, "print('Grüße')\n");
  expectWhole("one text outside ASCII", "application/json; charset=utf-8");
}

TEST_F(AssetsRoutes, AClientThatGoesAwayMidListingLeavesTheServiceAnswering) {
  storeMany(60, "print('plain')\n");
  {
    testing::RawConnection reader(service.port(), "GET /assets HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(reader.read(CollectionBody::kPieceBytes).rfind("HTTP/1.1 200", 0), 0u);
  }
  const auto listed = service.call("GET", "/assets");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body, service.collectionPackagedOneByOne());
  EXPECT_EQ(service.call("GET", "/assets/none").status, 410);
}

// Enough assets for the listing to be packaged on helper threads, one of them with its content
// file emptied: the listing and search answer the others as before; the asset's own routes say
// that its content file is damaged, and the file stays.
TEST_F(AssetsRoutes, AListingOfManyLeavesOutOnlyTheAssetWhoseContentFileIsDamaged) {
  storeMany(40, "print('plain')\n");
  Json expected = parseJson(service.collectionPackagedOneByOne());
  const Json victim = expected["iterable"][7];
  const std::string id = victim["id"];
  const std::string formatId = victim["original"]["id"];
  expected["iterable"].erase(7);
  service.loop().call([&] {
    storage::Package::forgetContent(formatId);  // read from its file again, as after a start
    return 0;
  });
  std::ofstream(service.contentFile(formatId), std::ios::trunc);

  for (const char* round : {"packaged", "kept"}) {
    SCOPED_TRACE(round);
    const auto listed = service.call("GET", "/assets");
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(parseJson(listed.body), expected);
  }
  const Json found = parseJson(service.call("GET", "/assets/search?query=plain").body);
  EXPECT_EQ(found["iterable"].size(), 39u);
  for (const auto& hit : found["iterable"]) EXPECT_NE(hit["asset"]["id"], id);
  for (const std::string& route : {"/assets/" + id, "/asset/" + id, "/format/" + formatId}) {
    const auto answer = service.call("GET", route);
    EXPECT_EQ(answer.status, 500) << route;
    EXPECT_NE(answer.body.find("is damaged"), std::string::npos) << route << ": " << answer.body;
  }
  EXPECT_TRUE(std::filesystem::exists(service.contentFile(formatId)));
}

// The store may not grow by one page, as on a full disk: SQLite refuses the write that needs
// one (SQLITE_FULL), and the creation answers 507 with nothing of it stored; reads go on, and
// once the store may grow again the next creation is stored.
TEST_F(AssetsRoutes, AFullStoreAnswers507StoresNothingAndTheNextCreationAfterSpaceReturnsIsStored) {
  create(fragmentSeed("The models load with the first creation."));
  auto setMaxPages = [&](const std::string& pages) {
    service.loop().call([&] {
      service.database().connection().select("PRAGMA max_page_count = " + pages + ";");
      return 0;
    });
  };
  const std::string pages = service.loop().call([&] {
    return database::sqlText(service.database().connection().select("PRAGMA page_count;").front()["page_count"]);
  });
  setMaxPages(pages);
  size_t stored = 1;
  std::optional<HttpResult> refused;
  for (int i = 0; i < 200 && !refused; ++i) {
    auto answer = service.call("POST", "/assets/create", fragmentSeed("Meeting notes number " + std::to_string(i)));
    if (answer.status == 200) {
      ++stored;
    } else {
      refused = std::move(answer);
    }
  }
  ASSERT_TRUE(refused) << "the store never filled";
  EXPECT_EQ(refused->status, 507) << refused->body;
  EXPECT_EQ(refused->body, R"({"error":"The disk is full: nothing was stored. Free some space, then try again."})");
  const auto listed = service.call("GET", "/assets");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(parseJson(listed.body)["iterable"].size(), stored);
  EXPECT_EQ(contentFiles(), stored);

  setMaxPages("1073741823");
  create(fragmentSeed("Stored once the store may grow again."));
  EXPECT_EQ(parseJson(service.call("GET", "/assets").body)["iterable"].size(), stored + 1);
  EXPECT_EQ(contentFiles(), stored + 1);
}

// A deletion the store refuses, because another program holds its write lock or because the disk
// is full or the quota spent, answers what the store said, and the asset stays whole: its rows
// and its content file. Once the store takes writes again, the deletion goes through.
TEST(AssetDeletion, ARefusedDeletionAnswersTheStoresOwnFailureAndKeepsTheAssetWhole) {
  using kalvex::testing::FailingDisk;
  FailingDisk disk;  // before the store opens, gone after it closes
  AssetsService service({}, database::WriteLock::Limits{.wait = std::chrono::milliseconds(100)});
  const core::Asset asset = testing::packagedPythonAsset("print('kept')\n");
  service.loop().call([&] {
    service.storeDirectly(asset);
    return 0;
  });
  const std::string formatId = *asset.original->id;
  const std::string listed = service.call("GET", "/assets/" + *asset.id).body;
  const struct {
    const char* name;
    FailingDisk::Refusal refusal;
    bool locked;
    int status;
    const char* message;
  } cases[] = {
      {"another program's lock", FailingDisk::Refusal::kNone, true, 503, "The store is locked by another program"},
      {"no space", FailingDisk::Refusal::kNoSpace, false, 507, "The disk is full"},
      {"spent quota", FailingDisk::Refusal::kQuota, false, 507, "The disk is full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    disk.refuse(c.refusal);
    std::optional<testing::OutsideWriteLock> lock;
    if (c.locked) lock.emplace(testing::storeFileIn(service.data()));
    const auto answer = service.call("POST", "/assets/" + *asset.id + "/delete");
    lock.reset();
    disk.refuse(FailingDisk::Refusal::kNone);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
    EXPECT_TRUE(std::filesystem::exists(service.contentFile(formatId)));
    service.loop().call([&] {
      storage::Package::forgetContent(formatId);  // read from its file again, as after a start
      return 0;
    });
    EXPECT_EQ(service.call("GET", "/assets/" + *asset.id).body, listed);
  }
  EXPECT_EQ(service.call("POST", "/assets/" + *asset.id + "/delete").status, 200);
  EXPECT_FALSE(std::filesystem::exists(service.contentFile(formatId)));
}

// The models run off the loop, so creations sent together overlap. Each must still answer what
// a creation sent one after another answers: its own text's classification, ranked with the
// language of a code asset stored before it.
TEST(AssetsCreatedTogether, EachAnswersAsAfterOneOfTheCodeAssetsStoredBeforeIt) {
  const std::vector<std::string> snippets{
      "import os\n\ndef walk(path):\n    for name in os.listdir(path):\n        print(name)\n",
      "const total = items.reduce((sum, item) => sum + item.price, 0);\nconsole.log(`total: ${total}`);\n",
      "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfor i := 0; i < 3; i++ {\n\t\tfmt.Println(i)\n\t}\n}\n",
      "public class Hello {\n    public static void main(String[] args) {\n        System.out.println(\"hi\");\n    }\n}\n",
      "fn main() {\n    let v: Vec<i32> = (1..4).collect();\n    println!(\"{:?}\", v);\n}\n",
      "SELECT name, COUNT(*) FROM orders WHERE total > 10 GROUP BY name ORDER BY 2 DESC;\n",
  };
  // What the answer's classification holds, without its random identifiers.
  const auto decided = [](const HttpResult& answer) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    if (answer.status != 200) return Json();
    Json asset = parseJson(answer.body);
    Json format = asset["formats"]["iterable"][0];
    Json code = format["analysis"]["code"];
    code.erase("id");
    code.erase("analysis");
    return Json{{"name", asset["name"]}, {"classification", format["classification"]}, {"ext", format["ext"]}, {"code", code}};
  };
  const std::string first = fragmentSeed("def first():\n    return [n * n for n in range(10)]\n");

  // One after another: each snippet after each other snippet (and after the first one).
  std::vector<std::vector<Json>> after(snippets.size());
  {
    AssetsService service;
    for (size_t i = 0; i < snippets.size(); ++i) {
      for (size_t j = 0; j <= snippets.size(); ++j) {
        service.call("POST", "/assets/create", j < snippets.size() ? fragmentSeed(snippets[j]) : first);
        after[i].push_back(decided(service.call("POST", "/assets/create", fragmentSeed(snippets[i]))));
      }
    }
  }

  AssetsService service;
  service.call("POST", "/assets/create", first);
  std::vector<HttpResult> answers(snippets.size());
  std::vector<std::thread> senders;
  for (size_t i = 0; i < snippets.size(); ++i) {
    senders.emplace_back([&, i] { answers[i] = service.call("POST", "/assets/create", fragmentSeed(snippets[i])); });
  }
  for (auto& t : senders) t.join();
  for (size_t i = 0; i < snippets.size(); ++i) {
    SCOPED_TRACE(snippets[i]);
    const Json answer = decided(answers[i]);
    EXPECT_TRUE(std::find(after[i].begin(), after[i].end(), answer) != after[i].end()) << answer.dump();
  }
}

TEST_F(AssetsRoutes, PngAnswersAtOnceAndLaterGainsItsOcrFormatsAFailingImageDoesNotStallTheNext) {
  // A PNG signature over bytes that do not decode: its OCR fails and must not hold the queue.
  std::vector<uint8_t> broken{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
  const Json bad = create(bytesSeed(broken));
  const Json good = create(bytesSeed(pngOf("HELLO WORLD")));
  const Json& format = good["formats"]["iterable"][0];
  EXPECT_EQ(format["classification"]["generic"], "IMAGE");
  EXPECT_EQ(format["classification"]["specific"], "png");
  EXPECT_EQ(good["name"], "png Image");
  EXPECT_EQ(good["description"], "A png image");
  EXPECT_EQ(good["formats"]["iterable"].size(), 1u);  // answered before OCR

  // Renamed while OCR runs: the name survives the OCR results.
  Json renamed = good;
  renamed["name"] = "Greeting";
  service.call("POST", "/asset/update", renamed.dump());

  const Json done = waitForAsset(good["id"], [](const Json& a) { return a["formats"]["iterable"].size() == 3; });
  ASSERT_EQ(done["formats"]["iterable"].size(), 3u) << done.dump();
  EXPECT_EQ(done["name"], "Greeting");
  int additional = 0;
  for (const auto& f : done["formats"]["iterable"]) {
    if (f["role"] != "ADDITIONAL") continue;
    ++additional;
    EXPECT_EQ(f["ext"], "text");
    EXPECT_EQ(f["classification"]["generic"], "TEXT");
  }
  EXPECT_EQ(additional, 2);
  ASSERT_TRUE(done["preview"].contains("overlay")) << done["preview"].dump();
  // Catches the hOCR markup shown over the image: the overlay is the recognised plain text.
  EXPECT_EQ(gunzipFile(service.contentFile(done["preview"]["overlay"]["id"])), "HELLO WORLD\n");
  const Json original = waitForAsset(good["id"], [](const Json&) { return true; })["original"]["reference"];
  EXPECT_EQ(original["analysis"]["image"]["ocr"]["version"], "1.0.0");
  // The broken image's asset stays as created and can be deleted once its job is over.
  EXPECT_EQ(service.call("POST", "/assets/" + std::string(bad["id"]) + "/delete").status, 200);
}

// After a start, the images stored without their text recognition are found and queued again,
// and only those: neither a text nor an image whose recognition is stored.
// An image whose content file cannot be read is passed over (it stays as it is) and the others
// are queued all the same; an image already queued is not queued twice.
TEST_F(AssetsRoutes, OnlyImagesStoredWithoutTheirTextRecognitionAreQueuedAgain) {
  create(fragmentSeed("A few plain words about the weather."));
  const Json image = create(bytesSeed(pngOf("HELLO WORLD")));
  const Json unreadable = create(bytesSeed(pngOf("GOODBYE")));
  const std::string id = image["id"];
  auto recognised = [&](const std::string& asset) {
    return waitForAsset(asset, [](const Json& a) { return a["formats"]["iterable"].size() >= 3; })["formats"]["iterable"].size() >= 3;
  };
  ASSERT_TRUE(recognised(id));
  ASSERT_TRUE(recognised(unreadable["id"]));
  auto requeue = [&] { return service.loop().call([&] { return service.assets->requeuePendingOcr(); }); };
  auto pending = [&] { return service.loop().call([&] { return service.assets->isPending(id); }); };
  EXPECT_EQ(requeue(), 0u);

  // As if the process had stopped before the results were stored.
  service.loop().call([&] {
    service.database().connection().execute("UPDATE moor_image_analyses SET ocr = NULL;");
    return 0;
  });
  std::ofstream(service.contentFile(unreadable["original"]["id"]), std::ios::trunc);
  EXPECT_EQ(requeue(), 1u);
  EXPECT_EQ(requeue(), 0u);  // while it is queued
  EXPECT_TRUE(pending());
  testing::pollUntil([&] { return !pending(); }, std::chrono::milliseconds(20));  // text recognition
  EXPECT_FALSE(pending());
  EXPECT_EQ(requeue(), 0u);
}

// An image is answered once it is stored and its text recognised afterwards. Deleting it meanwhile
// is refused with a message saying to try again, and deletes nothing; once the recognition has
// ended, the same request deletes it with everything the recognition stored.
TEST(AssetDeletion, AnImageWhoseTextIsStillBeingRecognisedIsDeletedOnlyOnceTheRecognitionEnds) {
  AssetsService service({}, {}, /*recognitionHeld=*/true);
  const auto created = service.call("POST", "/assets/create", bytesSeed(pngOf("HELLO WORLD")));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = parseJson(created.body)["id"];
  auto pending = [&] { return service.loop().call([&] { return service.assets->isPending(id); }); };
  ASSERT_TRUE(pending());

  const auto refused = service.call("POST", "/assets/" + id + "/delete");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body,
            Json("Asset Deletion Failed, Because we are still in the processing of uploading your newly created asset "
                 "please wait a few second. Then try again.")
                .dump());
  EXPECT_EQ(service.call("GET", "/assets/" + id).status, 200);

  service.releaseRecognition();
  testing::pollUntil([&] { return !pending(); }, std::chrono::milliseconds(20));  // text recognition
  ASSERT_FALSE(pending());
  const auto recognised = parseJson(service.call("GET", "/assets/" + id).body);
  EXPECT_GE(recognised["formats"]["iterable"].size(), 3u) << recognised.dump();

  const auto deleted = service.call("POST", "/assets/" + id + "/delete");
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, Json(id).dump());
  EXPECT_EQ(service.call("GET", "/assets/" + id).status, 410);
  EXPECT_TRUE(std::filesystem::is_empty(service.data() / "Kalvex" / "Formats"));
}


// Whether the text recognition of asset `id` ends; only the test deadline bounds the wait, as it
// is slow on a busy machine.
bool recognitionEnds(AssetsService& service, const std::string& id) {
  auto pending = [&] { return service.loop().call([&] { return service.assets->isPending(id); }); };
  return testing::pollUntil([&] { return !pending(); }, std::chrono::milliseconds(20));
}

size_t filesIn(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// An image whose rows the store refuses (another program holds its write lock) is answered with
// the store's failure and leaves nothing: no row, no content file, and no text recognition
// waiting for an asset that was never stored, so the next image is recognised as usual.
TEST(ImageRecognition, AnImageTheStoreRefusesLeavesNothingAndTheNextImageIsRecognised) {
  AssetsService service({}, database::WriteLock::Limits{.wait = std::chrono::milliseconds(100)});
  {
    testing::OutsideWriteLock lock(testing::storeFileIn(service.data()));
    const auto refused = service.call("POST", "/assets/create", bytesSeed(pngOf("HELLO")));
    EXPECT_EQ(refused.status, 503) << refused.body;
  }
  EXPECT_EQ(filesIn(service.data() / "Kalvex" / "Formats"), 0u);
  EXPECT_EQ(parseJson(service.call("GET", "/assets").body)["iterable"].size(), 0u);

  const auto created = service.call("POST", "/assets/create", bytesSeed(pngOf("HELLO WORLD")));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = parseJson(created.body)["id"];
  ASSERT_TRUE(recognitionEnds(service, id));
  EXPECT_EQ(parseJson(service.call("GET", "/assets/" + id).body)["formats"]["iterable"].size(), 3u);
}

// The recognised text goes into two content files and rows stored together: when the store
// refuses the rows, both files go again and the image stays as it was created, no longer held
// from deletion.
TEST(ImageRecognition, RecognisedTextTheStoreRefusesLeavesNoContentFileAndTheImageAsCreated) {
  AssetsService service({}, database::WriteLock::Limits{.wait = std::chrono::milliseconds(100)},
                        /*recognitionHeld=*/true);
  const auto created = service.call("POST", "/assets/create", bytesSeed(pngOf("HELLO WORLD")));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = parseJson(created.body)["id"];
  {
    testing::OutsideWriteLock lock(testing::storeFileIn(service.data()));
    service.releaseRecognition();
    ASSERT_TRUE(recognitionEnds(service, id));
  }
  EXPECT_EQ(filesIn(service.data() / "Kalvex" / "Formats"), 1u);  // the image's own
  EXPECT_EQ(service.call("GET", "/assets/" + id).body, created.body);
  EXPECT_EQ(service.call("POST", "/assets/" + id + "/delete").status, 200);
  EXPECT_EQ(filesIn(service.data() / "Kalvex" / "Formats"), 0u);
}

// The models load with the first text created or reclassified as code. When they cannot (a model
// file away for a moment, as while an update replaces it), that request fails and stores
// nothing; the next one loads them again and is answered as usual.
TEST(TextCreation, ACreationOrReclassificationAfterTheModelsFailedToLoadLoadsThemAgain) {
  namespace fs = std::filesystem;
  const fs::path bundle = fs::temp_directory_path() / ("kalvex-assets-bundle-" + std::to_string(::getpid()));
  fs::create_directories(bundle / "assets");
  for (auto asset : {ml::kCodeVsTextModelAsset, ml::kCodeVsTextVocabularyAsset, ml::kLanguageModelAsset,
                     ml::kLanguageVocabularyAsset}) {
    fs::copy_file(fs::path(KALVEX_TEST_DATA) / ".." / ".." / asset, bundle / asset, fs::copy_options::overwrite_existing);
  }
  const fs::path language = bundle / ml::kLanguageModelAsset;
  fs::rename(language, bundle / "moved-away");
  {
    AssetsService service({}, {}, false, bundle);
    const std::string code = "import os\n\ndef walk(path):\n    for name in os.listdir(path):\n        print(name)\n";
    const auto failed = service.call("POST", "/assets/create", fragmentSeed(code));
    EXPECT_EQ(failed.status, 500) << failed.body;
    EXPECT_EQ(parseJson(service.call("GET", "/assets").body)["iterable"].size(), 0u);
    EXPECT_EQ(filesIn(service.data() / "Kalvex" / "Formats"), 0u);
    // A text stored without the models, to be reclassified as code.
    const core::Asset note = testing::packagedPythonAsset("Remember to buy milk and eggs on the way home.");
    const std::string formatId = *note.original->id;
    service.loop().call([&] {
      service.storeDirectly(note);
      service.database().connection().execute("UPDATE moor_formats SET ext = 'text' WHERE id = '" + formatId + "';");
      return 0;
    });
    const std::string reclassification =
        Json{{"ext", "py"}, {"format", parseJson(service.call("GET", "/format/" + formatId).body)}}.dump();
    const std::string listed = service.call("GET", "/assets/" + *note.id).body;
    const auto refused = service.call("POST", "/format/reclassify", reclassification);
    EXPECT_EQ(refused.status, 500) << refused.body;
    EXPECT_EQ(service.call("GET", "/assets/" + *note.id).body, listed);

    fs::rename(bundle / "moved-away", language);
    const auto created = service.call("POST", "/assets/create", fragmentSeed(code));
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(parseJson(created.body)["formats"]["iterable"][0]["classification"]["specific"], "py");
    const auto reclassified = service.call("POST", "/format/reclassify", reclassification);
    ASSERT_EQ(reclassified.status, 200) << reclassified.body;
    EXPECT_EQ(parseJson(reclassified.body)["analysis"]["code"]["type"], "CODE");
  }
  fs::remove_all(bundle);
}

}  // namespace
}  // namespace kalvex::server

// Content files damaged between two runs (a power cut, a disk fault, a user's hand), met by the
// real executable on its real store: one emptied, one garbled, one deleted. Every collection
// still answers the others as before; the damaged assets' own routes say what is wrong, the log
// names each file once, and nothing is deleted.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/connector_service.h"
#include "common/json.h"
#include "server/http/asio.h"
#include "server/support/websocket_client.h"
#include "service/temp_dir.h"

namespace kalvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::HttpResult;
using testing::Service;

const Json kApplication{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                        {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};

fs::path kalvexDirectory(const fs::path& home) { return home / "docs" / "com.kalvex.os" / "production" / "Kalvex"; }

std::string seedOf(const std::string& raw) {
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", kApplication}, {"format", {{"fragment", {{"string", {{"raw", raw}}}}}}}}}}
      .dump();
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The listing's assets by identifier, each as its JSON text.
std::map<std::string, std::string> byId(const Json& listing) {
  std::map<std::string, std::string> out;
  for (const auto& asset : listing.at("iterable")) out[asset.at("id").get<std::string>()] = asset.dump();
  return out;
}

std::vector<std::string> idsOf(const Json& listing) {
  std::vector<std::string> out;
  for (const auto& asset : listing.at("iterable")) out.push_back(asset.at("id").get<std::string>());
  return out;
}

size_t storedAssets(const fs::path& store) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* s = nullptr;
  size_t count = 0;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM moor_assets;", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    count = static_cast<size_t>(sqlite3_column_int64(s, 0));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return count;
}

// The first message of GET "/assets/stream", as a plug-in opens it.
Json firstStreamMessage(unsigned port) {
  server::asio::io_context io;
  server::testing::ClientSocket ws(io);
  ws.next_layer().connect(
      server::tcp::endpoint(server::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  ws.handshake("localhost:" + std::to_string(port), "/assets/stream");
  return parseJson(server::testing::readTextWithin(io, ws, "The assets stream's first message"));
}

TEST(DamagedContent, EmptiedGarbledAndDeletedContentFilesHideOnlyTheirOwnAssets) {
  testing::TempDir home;
  const fs::path formats = kalvexDirectory(home.path()) / "Formats";
  std::vector<std::string> assets;  // in creation order
  std::map<std::string, std::string> formatOf;
  Json before;
  {
    Service service(home.path(), "dbMode=LOCAL\n");
    ASSERT_NE(service.port(), 0u) << service.output();
    ASSERT_EQ(service.call("POST", "/applications/register", kApplication.dump()).status, 200);
    for (int i = 0; i < 5; ++i) {
      const HttpResult created =
          service.call("POST", "/assets/create", seedOf("Notes of meeting " + std::to_string(i) + ": the review moves."));
      ASSERT_EQ(created.status, 200) << created.body;
      const Json asset = parseJson(created.body);
      assets.push_back(asset.at("id").get<std::string>());
      formatOf[assets.back()] = asset.at("formats").at("iterable").at(0).at("id").get<std::string>();
    }
    before = service.json("GET", "/assets");
    ASSERT_EQ(before["iterable"].size(), 5u);
  }  // stopped

  const std::string emptied = assets[1], garbled = assets[2], deleted = assets[3];
  const fs::path emptiedFile = formats / (formatOf[emptied] + ".trovel");
  const fs::path garbledFile = formats / (formatOf[garbled] + ".trovel");
  const fs::path deletedFile = formats / (formatOf[deleted] + ".trovel");
  writeText(emptiedFile, "");
  // The gzip header stays; what follows it is no deflate stream.
  std::string garbledText = fileText(garbledFile);
  ASSERT_GT(garbledText.size(), 12u);
  for (size_t i = 10; i < garbledText.size(); ++i) garbledText[i] = static_cast<char>(0xA5 ^ i);
  writeText(garbledFile, garbledText);
  fs::remove(deletedFile);

  const std::set<std::string> damaged{emptied, garbled, deleted};
  std::vector<std::string> expectedOrder;
  for (const auto& id : idsOf(before)) {
    if (!damaged.contains(id)) expectedOrder.push_back(id);
  }
  const auto beforeById = byId(before);
  auto expectTheOthersAsBefore = [&](const Json& listing, const std::string& what) {
    EXPECT_EQ(idsOf(listing), expectedOrder) << what;
    for (const auto& [id, text] : byId(listing)) EXPECT_EQ(text, beforeById.at(id)) << what << ": asset " << id;
  };

  {
    Service service(home.path(), "dbMode=LOCAL\n");
    ASSERT_NE(service.port(), 0u) << service.output();

    // The listing, twice: the second is made without the kept texts of the first.
    for (int round = 0; round < 2; ++round) {
      const HttpResult listed = service.call("GET", "/assets");
      ASSERT_EQ(listed.status, 200) << listed.body;
      expectTheOthersAsBefore(parseJson(listed.body), "GET /assets");
    }
    expectTheOthersAsBefore(service.json("GET", "/assets/related"), "GET /assets/related");
    const Json found = service.json("GET", "/assets/search?query=meeting");
    std::set<std::string> hits;
    for (const auto& hit : found["iterable"]) hits.insert(hit["asset"]["id"].get<std::string>());
    EXPECT_EQ(hits, std::set<std::string>(expectedOrder.begin(), expectedOrder.end())) << found.dump();
    expectTheOthersAsBefore(firstStreamMessage(service.port()), "the first message of /assets/stream");

    // A plug-in's snapshot holds the same assets (in the connector records' own form, and with
    // the application as this connect registered it).
    const std::string connector = service.identity("VS_CODE");
    ASSERT_EQ(service.call("POST", "/connect", testing::connectBody("VS_CODE")).status, 200);
    EXPECT_EQ(idsOf(service.json("GET", "/" + connector + "/snapshot")["assets"]), expectedOrder);

    // The damaged assets exist: their own routes say that the content file is damaged.
    for (const auto& id : damaged) {
      const std::string file = formatOf[id] + ".trovel";
      for (const std::string& route : {"/asset/" + id, "/assets/" + id, "/format/" + formatOf[id]}) {
        const HttpResult answer = service.call("GET", route);
        EXPECT_EQ(answer.status, 500) << route;
        const Json body = parseJson(answer.body);
        ASSERT_TRUE(body.contains("error")) << route << ": " << answer.body;
        const std::string error = body["error"];
        EXPECT_NE(error.find("is damaged"), std::string::npos) << route << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << route << ": " << error;
      }
    }
    EXPECT_EQ(service.call("GET", "/asset/" + assets[0]).status, 200);

    // One warning per damaged file, naming the asset and the file, however often it was met.
    for (const auto& id : damaged) {
      const fs::path file = formats / (formatOf[id] + ".trovel");
      EXPECT_EQ(service.occurrences("Asset " + id + " is left out of the asset listings: its content file " +
                                    file.string() + " is damaged"),
                1u)
          << service.output();
    }
  }

  // Nothing was deleted: every row, and the damaged files as they were left.
  EXPECT_EQ(storedAssets(kalvexDirectory(home.path()) / "db.sqlite"), 5u);
  EXPECT_TRUE(fs::exists(emptiedFile));
  EXPECT_EQ(fs::file_size(emptiedFile), 0u);
  EXPECT_EQ(fileText(garbledFile), garbledText);
  EXPECT_FALSE(fs::exists(deletedFile));
}

}  // namespace
}  // namespace kalvex::service

// The lists of all tags, websites and shares grow with the store: while one answers thousands
// of records, a small request beside it is still answered at once (the list is made off the loop
// and written in pieces), and the list is the text the records made on the loop give, labels of
// a damaged content file left out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/json.h"
#include "common/record/record.h"
#include "common/utf8.h"
#include "server/labels/label_checks.h"
#include "server/support/health_probe.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::LabelsService;
using testing::body;
using testing::httpCall;

// Enough labels that making a list on the loop holds it for seconds, even on an idle machine.
constexpr size_t kAssets = 6000;
// A small request waits at most this long while a list is answered (the list held the loop for
// seconds when it was made there).
constexpr auto kLongestWait = 400ms;

// The asset "seed" (a format "seed-f" with 8 KiB of content, a tag, a website, a share), then
// copies of its rows and its content file until the store holds `count` assets: each copy's
// texts name "c<n>" where the seed's name "seed".
void fillStore(LabelsService& s, size_t count) {
  const auto data = s.storeFile().parent_path().parent_path();
  std::string content;
  while (content.size() < 8192) content += "def handler(event):\n    return event.get(\"value\", 'a\\tb')\n";
  storage::writeContentFile(storage::contentFilePath(data.string(), "seed-f"), content);
  s.onLoop([&](LabelsService::Facades& f, database::Database& db) {
    using namespace storage::testing;
    f.assets.create(asset("seed", {format("seed-f", "seed", core::ClassificationGenericEnum::CODE, "py")}));
    f.tags.create(tag("seed-tag", "seed", "handler", "seed-f"));
    f.websites.create(website("seed-website", "seed", "https://seed.test/handler", "seed-f"));
    db.transaction([&] {
      db.connection().execute(
          "INSERT INTO moor_shares (id, asset, user, link) VALUES ('seed-share', 'seed', 'user-1', 'https://seed.test');");
      db.connection().execute("UPDATE moor_assets SET share = 'seed-share' WHERE id = 'seed';");
      for (const char* table :
           {"moor_assets", "moor_formats", "moor_fragments", "moor_tags", "moor_websites", "moor_shares"}) {
        std::string columns, copied;
        for (const auto& column : db.connection().select(std::string("PRAGMA table_info(") + table + ");")) {
          const auto name = std::get<std::string>(column["name"]);
          const bool text = std::get<std::string>(column["type"]) == "TEXT";
          columns += (columns.empty() ? "" : ",") + name;
          copied += (copied.empty() ? "" : ",") + (text ? "replace(" + name + ", 'seed', 'c' || n)" : name);
        }
        db.connection().execute("WITH RECURSIVE copies(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM copies WHERE n < " +
                                std::to_string(count - 1) + ") INSERT INTO " + table + " (" + columns + ") SELECT " +
                                copied + " FROM " + table + ", copies WHERE id LIKE 'seed%';");
      }
    });
    return 0;
  });
  for (size_t n = 1; n < count; ++n) {
    std::filesystem::copy_file(storage::contentFilePath(data.string(), "seed-f"),
                               storage::contentFilePath(data.string(), "c" + std::to_string(n) + "-f"));
  }
}

class LabelLoopWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ = new LabelsService();
    fillStore(*s_, kAssets);
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  static LabelsService* s_;
};
LabelsService* LabelLoopWait::s_ = nullptr;

struct Listed {
  const char* route;
  std::string (*madeOnLoop)(LabelsService::Facades&);
  bool leavesDamagedOut;  // else a damaged content file fails the list, as it always has
};
const Listed kLists[] = {
    {"/tags", [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.tags.snapshot())); }, true},
    {"/websites", [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.websites.snapshot())); }, true},
    {"/shares", [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.shares.snapshot())); }, true},
};

// The list as the route answers it is the text of the records made on the loop, with a charset
// when it is not plain ASCII.
void expectListedAsOnLoop(LabelsService& s, const Listed& list) {
  const auto answer = httpCall(s.port(), "GET", list.route, {}, "", 600s);
  ASSERT_EQ(answer.status, 200);
  const std::string onLoop = s.onLoop([&](LabelsService::Facades& f, database::Database&) { return list.madeOnLoop(f); });
  EXPECT_TRUE(answer.body == onLoop) << "the list differs from the records' text";
  EXPECT_EQ(answer.header("content-type"), isAscii(onLoop) ? "application/json" : "application/json; charset=utf-8");
}

TEST_F(LabelLoopWait, ASmallRequestIsAnsweredAtOnceWhileAListOfThousandsIsMadeAndTheListIsTheRecordsText) {
  LabelsService& s = *s_;
  for (const Listed& list : kLists) {
    SCOPED_TRACE(list.route);
    // A small request (a read of a label that does not exist) beside the list; its status does
    // not count, only its wait.
    testing::HealthProbe probe([&s] { return s.call("GET", "/tag/none").status; });
    std::this_thread::sleep_for(50ms);  // the probe is answering
    const auto answer = httpCall(s.port(), "GET", list.route, {}, "", 600s);
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(probe.stop());
    ASSERT_EQ(answer.status, 200);
    EXPECT_LE(longest, kLongestWait) << "a small request waited behind the list";
    const std::string onLoop = s.onLoop([&](LabelsService::Facades& f, database::Database&) { return list.madeOnLoop(f); });
    EXPECT_EQ(body(answer)["iterable"].size(), kAssets);
    EXPECT_TRUE(answer.body == onLoop) << "the list differs from the records' text";
  }
}

// The seed's content file damaged: its labels, the first of each list, are left out, every other
// listed as before. The lists are cut from the assets' texts as the listing keeps them, so, as in
// the listing, the damage is found where the seed's text is made again: after a change of its row.
TEST_F(LabelLoopWait, TheLabelsOfADamagedContentFileAreLeftOutOfTheLists) {
  LabelsService& s = *s_;
  s.damageContent("seed");
  s.onLoop([](LabelsService::Facades&, database::Database& db) {
    db.transaction([&] { db.connection().execute("UPDATE moor_assets SET name = name || ' ' WHERE id = 'seed';"); });
    return 0;
  });
  for (const Listed& list : kLists) {
    if (!list.leavesDamagedOut) continue;
    SCOPED_TRACE(list.route);
    const auto answer = httpCall(s.port(), "GET", list.route, {}, "", 600s);
    ASSERT_EQ(answer.status, 200);
    const std::string onLoop = s.onLoop([&](LabelsService::Facades& f, database::Database&) { return list.madeOnLoop(f); });
    const Json listed = body(answer)["iterable"];
    ASSERT_EQ(listed.size(), kAssets - 1);
    for (const Json& label : listed) ASSERT_NE(label["asset"]["id"], "seed");
    EXPECT_TRUE(answer.body == onLoop) << "the list differs from the records' text";
  }
}

// Labels made after the copies (a second tag and website of assets listed early, one without a
// format) come where their lists put them, not with their assets; a share its asset does not name
// (another program's row) is listed as before.
TEST_F(LabelLoopWait, ListsKeepTheirOwnOrderAndRecordsNoAssetNames) {
  LabelsService& s = *s_;
  expectListedAsOnLoop(s, kLists[0]);  // plain ASCII
  s.onLoop([](LabelsService::Facades& f, database::Database&) {
    using namespace storage::testing;
    f.tags.create(tag("late-tag", "c7", "late", std::string("c7-f")));
    f.tags.create(tag("late-tag-2", "c3", "plus tard, déjà"));
    f.websites.create(website("late-website", "c7", "https://late.test/"));
    return 0;
  });
  for (const Listed& list : kLists) {
    SCOPED_TRACE(list.route);
    expectListedAsOnLoop(s, list);
  }
  s.onLoop([](LabelsService::Facades&, database::Database& db) {
    db.connection().execute(
        "INSERT INTO moor_shares (id, asset, user, link) VALUES ('stray-share', 'c9', 'user-1', 'https://stray.test');");
    return 0;
  });
  const std::string shares = httpCall(s.port(), "GET", "/shares", {}, "", 600s).body;
  EXPECT_NE(shares.find("stray-share"), std::string::npos);
  expectListedAsOnLoop(s, kLists[2]);
}

}  // namespace
}  // namespace kalvex::server

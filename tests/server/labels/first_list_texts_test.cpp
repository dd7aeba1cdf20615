// The first list of all tags, websites or shares after a start, no asset's text kept yet, makes
// the texts of the assets it lists and no others (the whole collection's were made for it, as
// for a listing), and keeps them: the same list again makes none. A list of most of the
// collection's assets makes none of their texts: its records are made from their own rows, which
// costs several times less. Every answer is the text the records made on the loop give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/json.h"
#include "common/record/record.h"
#include "server/labels/label_checks.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::LabelsService;
using testing::httpCall;

// Enough assets, and listed assets, to be made off the loop from a view of the store.
constexpr int kLabelledAssets = 120;

// Assets "a<n>", each with a tag, every second with a website, every third shared.
void fillLabelledStore(LabelsService& s) {
  for (int i = 0; i < kLabelledAssets; ++i) s.seedAsset("a" + std::to_string(i));
  s.onLoop([](LabelsService::Facades& f, database::Database&) {
    using namespace storage::testing;
    for (int i = 0; i < kLabelledAssets; ++i) {
      const std::string id = "a" + std::to_string(i);
      f.tags.create(tag(id + "-tag", id, "tag " + std::to_string(i), LabelsService::formatOf(id)));
      if (i % 2 == 0) f.websites.create(website(id + "-website", id, "https://example.com/" + id));
      if (i % 3 == 0) {
        f.shares.create(core::FlattenedShare{.id = id + "-share", .asset = id, .user = "u", .link = "https://l/" + id});
      }
    }
    return 0;
  });
}

struct FirstListed {
  const char* route;
  size_t kept;  // assets whose texts are kept after it
  std::string (*madeOnLoop)(LabelsService::Facades&);
};
const FirstListed kFirstLists[] = {
    {"/tags", 0, [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.tags.snapshot())); }},
    {"/websites", kLabelledAssets / 2, [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.websites.snapshot())); }},
    {"/shares", kLabelledAssets / 3, [](LabelsService::Facades& f) { return dumpJson(record::toJson(f.shares.snapshot())); }},
};

TEST(FirstListTexts, TheFirstListAfterAStartMakesNoTextsButThoseOfItsOwnAssets) {
  for (const FirstListed& list : kFirstLists) {
    SCOPED_TRACE(list.route);
    LabelsService s;
    fillLabelledStore(s);
    auto kept = [&s] { return s.onLoop([](LabelsService::Facades& f, database::Database&) { return f.assets.keptAssets(); }); };
    ASSERT_EQ(kept(), 0u);
    const std::string onLoop = s.onLoop([&](LabelsService::Facades& f, database::Database&) { return list.madeOnLoop(f); });
    for (const char* which : {"first", "again"}) {
      SCOPED_TRACE(which);
      const auto answer = httpCall(s.port(), "GET", list.route, {}, "", 60s);
      ASSERT_EQ(answer.status, 200);
      EXPECT_TRUE(answer.body == onLoop) << "the list differs from the records' text";
      EXPECT_EQ(kept(), list.kept) << "the texts of assets it does not list were made";
    }
  }
}

}  // namespace
}  // namespace kalvex::server

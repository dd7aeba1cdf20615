// A memo of selects on a real store: inside it, every write of the store's own connection, a
// rolled-back level and a read by one column after a read by another all give what SQLite gives.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_store.h"

namespace kalvex::database {
namespace {

using testing::TestStore;

MoorTag tag(std::string id, std::string text, std::string asset = "a1") {
  const DateTime at = DateTime::fromMicros(1'000'000, false);
  return MoorTag{.id = std::move(id), .tagText = std::move(text), .mechanism = core::MechanismEnum::MANUAL,
                 .asset = std::move(asset), .created = at, .updated = at};
}

// "id:text" of each row, in the order read.
std::string texts(const std::vector<MoorTag>& rows) {
  std::string out;
  for (const auto& row : rows) out += (out.empty() ? "" : " ") + row.id + ":" + row.tagText;
  return out;
}

TEST(SelectMemo, EveryChangeOfTheTableIsSeenByTheNextRead) {
  TestStore s;
  Database& db = s.open();
  db.createTag(tag("t1", "one"));
  db.createTag(tag("x1", "other", "a2"));
  db.transaction([&] {
    const Database::ReadMemo memo(db);
    struct Step {
      const char* what;
      std::function<void()> change;
      const char* ofAsset;  // the rows of asset a1
      const char* byId;     // the row t1, "-" when there is none
    };
    const std::vector<Step> steps{
        {"first reads", [] {}, "t1:one", "t1:one"},
        {"the same reads again", [] {}, "t1:one", "t1:one"},
        {"a row of another asset", [&] { db.createTag(tag("x2", "other", "a2")); }, "t1:one", "t1:one"},
        {"an update", [&] { db.updateTag(tag("t1", "changed")); }, "t1:changed", "t1:changed"},
        {"an insert", [&] { db.createTag(tag("t2", "two")); }, "t1:changed t2:two", "t1:changed"},
        {"a raw statement", [&] { db.connection().execute("UPDATE moor_tags SET tag_text = 'raw' WHERE id = 't1';"); },
         "t1:raw t2:two", "t1:raw"},
        {"a level rolled back",
         [&] {
           EXPECT_THROW(db.transaction([&] {
             db.createTag(tag("t3", "three"));
             db.updateTag(tag("t1", "lost"));
             EXPECT_EQ(texts(db.getAssetTags("a1")), "t1:lost t2:two t3:three");
             throw std::runtime_error("rolled back");
           }),
                        std::runtime_error);
         },
         "t1:raw t2:two", "t1:raw"},
        {"a delete", [&] { db.deleteTag(db.getTag("t1")); }, "t2:two", "-"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change();
      EXPECT_EQ(texts(db.getAssetTags("a1")), step.ofAsset);
      const auto byId = db.where<MoorTag>({{"id", std::string("t1")}});
      EXPECT_EQ(byId.empty() ? "-" : texts(byId), step.byId);
    }
    EXPECT_EQ(texts(db.getAssetTags("a2")), "x1:other x2:other");
  });
  // Outside the memo the store reads what it holds.
  EXPECT_EQ(texts(db.getAssetTags("a1")), "t2:two");
}

}  // namespace
}  // namespace kalvex::database

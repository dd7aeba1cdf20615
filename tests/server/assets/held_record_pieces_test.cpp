// A list written from the records its assets' texts hold: in the records' order whatever the
// assets' order, the same text across any cut into pieces, records of an asset left out of the
// parts (a damaged content file) left out, and a record its asset's text no longer holds (deleted
// after the records were read) left out without a stray comma, also when it comes first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "server/assets/held_record_pieces.h"

namespace kalvex::server {
namespace {

using storage::HeldIn;
using storage::HeldRecord;

// Assets' compact texts as a listing keeps them, with strings that look like the text's own marks.
storage::AssetsDatabaseFacade::SnapshotParts heldParts(const std::vector<std::pair<std::string, std::string>>& assets) {
  storage::AssetsDatabaseFacade::SnapshotParts parts;
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& [id, text] : assets) {
    ids->push_back(id);
    parts.texts.push_back(storage::EncodedAssetCache::unpacked(text, {}, true));
    parts.bytes += text.size();
  }
  parts.ids = std::move(ids);
  return parts;
}

const std::vector<std::pair<std::string, std::string>> kHeldAssets = {
    {"a1",
     R"({"id":"a1","name":"x\"y","tags":{"iterable":[{"id":"t1","text":"],}"},{"id":"t3","text":"{\"id\":\"t2\"}"}]},)"
     R"("share":{"id":"s1","asset":{"id":"a1","tags":{"iterable":[{"id":"t1"}]}},"link":"l,1"}})"},
    {"a2", R"({"id":"a2","tags":{"iterable":[{"id":"t2","text":"b","n":1.5}]},"share":null})"},
    {"a3", R"({"id":"a3","tags":{"iterable":[{"id":"t4","text":"c"}]}})"},
};

std::string listText(const BodyPieces& pieces) {
  std::string text;
  for (size_t i = 0; i < pieces.count(); ++i) pieces.text(i, text);
  return text;
}

TEST(HeldRecordPieces, ListsTheRecordsTheAssetsTextsHoldInTheirOrderWhateverThePieces) {
  const HeldIn tags{.key = "tags", .listed = true};
  const std::vector<HeldRecord> records = {{"t2", "a2"}, {"t1", "a1"}, {"t4", "a3"}, {"t3", "a1"}};
  const std::string expected =
      R"({"iterable":[{"id":"t2","text":"b","n":1.5},{"id":"t1","text":"],}"},{"id":"t4","text":"c"},)"
      R"({"id":"t3","text":"{\"id\":\"t2\"}"}]})";
  for (size_t pieceBytes : {size_t{1}, size_t{100}, size_t{1} << 20}) {
    SCOPED_TRACE(pieceBytes);
    const HeldRecordPieces pieces(heldParts(kHeldAssets), records, tags, pieceBytes);
    EXPECT_EQ(listText(pieces), expected);
    EXPECT_NO_THROW(parseJson(listText(pieces)));
  }
  EXPECT_GT(HeldRecordPieces(heldParts(kHeldAssets), records, tags, 1).count(), 1u);

  const HeldIn share{.key = "share", .listed = false};
  EXPECT_EQ(listText(HeldRecordPieces(heldParts(kHeldAssets), {{"s1", "a1"}}, share, 1)),
            R"({"iterable":[{"id":"s1","asset":{"id":"a1","tags":{"iterable":[{"id":"t1"}]}},"link":"l,1"}]})");
}

TEST(HeldRecordPieces, LeavesOutRecordsOfAssetsLeftOutAndRecordsNoLongerHeld) {
  const HeldIn tags{.key = "tags", .listed = true};
  struct Case {
    const char* what;
    std::vector<HeldRecord> records;
    std::string expected;
  };
  const Case cases[] = {
      {"an asset left out of the parts", {{"t9", "gone"}, {"t4", "a3"}, {"t8", "gone"}},
       R"({"iterable":[{"id":"t4","text":"c"}]})"},
      {"the first records deleted since", {{"t5", "a3"}, {"t6", "a1"}, {"t4", "a3"}, {"t2", "a2"}},
       R"({"iterable":[{"id":"t4","text":"c"},{"id":"t2","text":"b","n":1.5}]})"},
      {"a record deleted between others", {{"t4", "a3"}, {"t7", "a2"}, {"t2", "a2"}},
       R"({"iterable":[{"id":"t4","text":"c"},{"id":"t2","text":"b","n":1.5}]})"},
      {"none held", {{"t5", "a3"}, {"t6", "a2"}}, R"({"iterable":[]})"},
      {"no record", {}, R"({"iterable":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t pieceBytes : {size_t{1}, size_t{1} << 20}) {
      EXPECT_EQ(listText(HeldRecordPieces(heldParts(kHeldAssets), c.records, tags, pieceBytes)), c.expected);
    }
  }
}

}  // namespace
}  // namespace kalvex::server

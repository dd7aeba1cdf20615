// The stream's messages joined from kept deflated pieces: each one inflates to exactly the text
// the collection's parts give, and only the pieces whose text or relative times changed are made
// again.
#include "server/assets/kept_deflated_assets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "server/http/body_pieces.h"

namespace kalvex::server {
namespace {

using storage::AssetsDatabaseFacade;
using storage::EncodedAssetCache;
using Kept = EncodedAssetCache::Kept;

constexpr int64_t kCreated = 1'700'000'000'000;  // the instant every relative time tells of

// An asset's kept text: its id, `filler` bytes of varied text (longer than the smallest window
// when large), and a relative time of kCreated when `timed`.
std::shared_ptr<const Kept> keptText(const std::string& id, bool timed = true, size_t filler = 40,
                                     const std::string& extra = "") {
  std::string text = R"({"id":")" + id + R"(","note":")" + extra;
  uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(id));
  for (size_t i = 0; i < filler; ++i) {
    seed = seed * 1103515245 + 12345;
    text.push_back(static_cast<char>('a' + (seed >> 16) % 26));
  }
  text += '"';
  std::vector<EncodedAssetCache::Hole> holes;
  if (timed) {
    text += R"(,"created":{"readable":")";
    holes.push_back({text.size(), kCreated});
    text += R"("})";
  }
  text += '}';
  const size_t size = text.size();
  return std::make_shared<const Kept>(Kept{std::move(text), std::move(holes), size, false, extra.empty()});
}

AssetsDatabaseFacade::SnapshotParts partsOf(std::vector<std::shared_ptr<const Kept>> texts, int64_t now) {
  AssetsDatabaseFacade::SnapshotParts parts;
  parts.texts = std::move(texts);
  parts.nowMillis = now;
  return parts;
}

// What a client that agreed on a window of 2^windowBits makes of a payload: the flush's tail put
// back, then inflated.
std::string inflated(const std::string& payload, int windowBits) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -windowBits), Z_OK);
  std::string in = payload + std::string("\x00\x00\xff\xff", 4);
  z.next_in = reinterpret_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buffer[1 << 16];
  int status = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_SYNC_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  EXPECT_TRUE(status == Z_OK || status == Z_BUF_ERROR) << "inflate failed: " << status;
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return out;
}

// The payload as its writer makes it: every piece, in order.
std::string payloadOf(const BodyPieces& pieces) {
  std::string payload;
  for (auto& piece : makePieces(pieces, 0, pieces.count(), 2)) payload += piece;
  EXPECT_EQ(payload.size(), pieces.bytes());
  return payload;
}

// The message of `parts` checked against the text the collection's parts give.
void expectMessage(KeptDeflatedAssets& kept, const AssetsDatabaseFacade::SnapshotParts& parts, int windowBits = 15) {
  const std::string payload = payloadOf(*kept.message(parts, windowBits, 3));
  EXPECT_EQ(inflated(payload, windowBits), AssetsDatabaseFacade::encodedSnapshot(parts));
}

TEST(KeptDeflatedAssets, EachMessageInflatesToTheCollectionsTextInEveryWindow) {
  const std::vector<std::vector<std::shared_ptr<const Kept>>> collections{
      {},
      {keptText("only")},
      {keptText("a"), keptText("b", false), keptText("c", true, 5000), keptText("d", true, 40, "Grüße, ")},
  };
  for (const int windowBits : {9, 12, 15}) {
    for (const auto& texts : collections) {
      SCOPED_TRACE("window 2^" + std::to_string(windowBits) + ", " + std::to_string(texts.size()) + " assets");
      KeptDeflatedAssets kept;
      expectMessage(kept, partsOf(texts, kCreated + 10'000), windowBits);
    }
  }
  // Many assets, made on helper threads too.
  std::vector<std::shared_ptr<const Kept>> many;
  for (size_t i = 0; i < 3 * KeptDeflatedAssets::kSpreadFrom; ++i) many.push_back(keptText("asset-" + std::to_string(i)));
  KeptDeflatedAssets kept;
  expectMessage(kept, partsOf(many, kCreated + 10'000));
  EXPECT_EQ(kept.made(), many.size());
  EXPECT_GT(kept.keptBytes(), 0u);
}

// A kept piece costs its deflated bytes, not the room its plain text took to deflate; and a
// message, joined from the kept pieces, holds none of its own until it is written. Its pieces
// are cut at the writer's piece size wherever that falls.
TEST(KeptDeflatedAssets, KeptPiecesCostTheirDeflatedBytesAndAMessageSharesThem) {
  std::vector<std::shared_ptr<const Kept>> texts;
  const std::string repeated(2 * 1024 * 1024, 'r');  // deflates to a few kilobytes
  for (int i = 0; i < 4; ++i) texts.push_back(keptText("large-" + std::to_string(i), true, 40, repeated));
  for (int i = 0; i < 200; ++i) texts.push_back(keptText("small-" + std::to_string(i), true, 3000));
  KeptDeflatedAssets kept;
  const auto parts = partsOf(texts, kCreated + 10'000);
  const auto message = kept.message(parts, 15, 3);
  EXPECT_LT(kept.keptBytes(), 1024u * 1024) << "the kept pieces hold room of their plain size";
  EXPECT_GT(message->count(), 1u);
  EXPECT_EQ(inflated(payloadOf(*message), 15), AssetsDatabaseFacade::encodedSnapshot(parts));
}

// A change of one asset (the facade's new text for it) deflates that asset alone; an asset that
// becomes the last is deflated once more, without its comma.
TEST(KeptDeflatedAssets, OnlyTheAssetsWhoseTextChangedAreDeflatedAgain) {
  std::vector<std::shared_ptr<const Kept>> texts;
  for (int i = 0; i < 50; ++i) texts.push_back(keptText("asset-" + std::to_string(i)));
  const int64_t now = kCreated + 10'000;
  KeptDeflatedAssets kept;
  expectMessage(kept, partsOf(texts, now));
  EXPECT_EQ(kept.made(), 50u);

  struct Step {
    const char* change;
    std::function<void()> apply;
    uint64_t made;
  };
  const std::vector<Step> steps{
      {"nothing", [] {}, 0},
      {"one asset's text made again", [&] { texts[20] = keptText("asset-20", true, 40, "renamed "); }, 1},
      {"a new asset first", [&] { texts.insert(texts.begin(), keptText("new")); }, 1},
      {"the last asset gone", [&] { texts.pop_back(); }, 1},
      {"an asset in the middle gone", [&] { texts.erase(texts.begin() + 10); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    const uint64_t before = kept.made();
    expectMessage(kept, partsOf(texts, now));
    EXPECT_EQ(kept.made() - before, step.made);
  }
}

TEST(KeptDeflatedAssets, APieceIsMadeAgainOnceItsRelativeTimeMayReadDifferently) {
  const std::vector<std::shared_ptr<const Kept>> texts{keptText("timed"), keptText("timeless", false)};
  KeptDeflatedAssets kept;
  struct Step {
    int64_t secondsAfter;
    uint64_t made;
  };
  // "a moment ago" until 45 s; then "a minute ago"; a clock set back makes the piece again too.
  for (const Step& step : {Step{10, 2}, Step{30, 0}, Step{50, 1}, Step{60, 0}, Step{46, 1}}) {
    SCOPED_TRACE(std::to_string(step.secondsAfter) + " s after");
    const uint64_t before = kept.made();
    expectMessage(kept, partsOf(texts, kCreated + step.secondsAfter * 1000));
    EXPECT_EQ(kept.made() - before, step.made);
  }
}

TEST(KeptDeflatedAssets, AnotherWindowDeflatesEveryPieceAgain) {
  const std::vector<std::shared_ptr<const Kept>> texts{keptText("a", true, 3000), keptText("b", true, 3000)};
  const auto parts = partsOf(texts, kCreated + 10'000);
  KeptDeflatedAssets kept;
  expectMessage(kept, parts, 15);
  expectMessage(kept, parts, 9);
  EXPECT_EQ(kept.made(), 4u);
}

// The pieces watch the texts without holding them, and a new text where a freed one was is not
// taken for it.
TEST(KeptDeflatedAssets, APieceHoldsNoTextAndKnowsANewTextAtAnOldAddress) {
  auto separate = [](const std::string& id, const std::string& extra) {
    const auto made = keptText(id, true, 40, extra);
    return std::shared_ptr<const Kept>(new Kept(*made));  // freed at once when let go
  };
  KeptDeflatedAssets kept;
  auto first = separate("a", "");
  std::weak_ptr<const Kept> watched = first;
  const Kept* address = first.get();
  expectMessage(kept, partsOf({first}, kCreated + 10'000));
  first.reset();
  EXPECT_TRUE(watched.expired());

  auto second = separate("b", "");
  if (second.get() != address) GTEST_LOG_(INFO) << "the allocator put the new text elsewhere";
  const uint64_t before = kept.made();
  expectMessage(kept, partsOf({second}, kCreated + 10'000));
  EXPECT_EQ(kept.made() - before, 1u);
}

}  // namespace
}  // namespace kalvex::server

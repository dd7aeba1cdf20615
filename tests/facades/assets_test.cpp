// Assets on a real store: creation in one transaction, full and flattened read-back, rollback
// of a failed creation (rows and content files), deletion cascade, snapshot order, the
// broadcast stream, shares and the single-asset update.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "facades/assets_database_facade.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/deferred_contents.h"
#include "facades/package/package.h"
#include "facades/share_facades.h"
#include "facade_store.h"
#include "records.h"

namespace kalvex::storage {
namespace {

using namespace testing;
using core::ClassificationGenericEnum;
using database::MoorAsset;
using database::MoorFormat;

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatsDatabaseFacade::cache() = FormatsCache{};
    storeApplication(*s.db);
  }

  // Three formats (code, text, file) with their content files, a format-level tag and
  // asset-level tags and websites.
  core::Asset threeFormats(const std::string& id) {
    const std::string c = id + "-code", t = id + "-text", f = id + "-file";
    s.writeContent(c, "fn main() {}");
    s.writeContent(t, "plain words");
    s.writeContent(f, "PK\x03\x04");
    auto code = format(c, id, ClassificationGenericEnum::CODE, "rs");
    code.tags = core::Tags{.iterable = std::vector{tag(id + "-t2", id, "rust", c)}};
    auto a = asset(id, {code, format(t, id, ClassificationGenericEnum::TEXT, "txt"),
                        format(f, id, ClassificationGenericEnum::FILE, "zip", Content::kFile)});
    a.tags = core::Tags{.iterable = std::vector{tag(id + "-t1", id, "saved"), tag(id + "-t2", id, "rust", c)}};
    a.websites = core::Websites{.iterable = std::vector{website(id + "-w1", id, "https://docs.example")}};
    return a;
  }

  // The collection's text as packaging each asset by itself gives it.
  std::string oneByOne() {
    core::Assets all;
    for (const auto& row : s.db->allAssets()) all.iterable->push_back(Package::asset(row, *s.db, kLocal));
    std::reverse(all.iterable->begin(), all.iterable->end());
    return dumpJson(record::toJson(all));
  }

  FacadeStore s;
  AssetsDatabaseFacade assets{*s.db, kLocal};
};

TEST_F(AssetsTest, CreatedAssetReadsBackFullAndFlattened) {
  auto created = assets.create(threeFormats("a1"));
  EXPECT_EQ(created.formats->iterable.size(), 3u);
  EXPECT_EQ(s.count<database::MoorTag>(), 2u);  // the format's tag once, not twice
  EXPECT_EQ(fixtureMismatch("asset_full", record::toJson(created)), "");
  EXPECT_EQ(fixtureMismatch("asset_flattened",
                            record::toJson(Package::flattenedAsset(s.db->getAsset("a1"), *s.db, kLocal))), "");
}

TEST_F(AssetsTest, FailureOnTheSecondFormatLeavesNoRowsAndNoFiles) {
  auto a = threeFormats("a1");
  // The second format's website has no created time: its creation fails inside the transaction.
  auto broken = website("bad", "a1", "https://bad.example", "a1-text");
  broken.created = core::GroupedTimestamp{};
  a.formats->iterable[1].websites = core::Websites{.iterable = std::vector{broken}};
  try {
    assets.create(a);
    FAIL() << "creation succeeded";
  } catch (const FacadeError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Asset Creation failed. Error: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(s.count<MoorAsset>(), 0u);
  EXPECT_EQ(s.count<MoorFormat>(), 0u);
  EXPECT_EQ(s.count<database::MoorFragment>(), 0u);
  EXPECT_EQ(s.count<database::MoorFormatMetric>(), 0u);
  EXPECT_EQ(s.count<database::MoorTag>(), 0u);
  for (const char* id : {"a1-code", "a1-text", "a1-file"}) EXPECT_FALSE(s.hasContent(id)) << id;
  EXPECT_TRUE(FormatsDatabaseFacade::cache().fragments.empty());
}

TEST_F(AssetsTest, FailureOnAnExistingFormatIdKeepsThatFormatsFile) {
  assets.create(threeFormats("a1"));
  auto clash = asset("a2", {format("a1-code", "a2", ClassificationGenericEnum::CODE, "rs")});
  EXPECT_THROW(assets.create(clash), FacadeError);
  EXPECT_TRUE(s.hasContent("a1-code"));
  EXPECT_EQ(s.count<MoorAsset>(), 1u);
}

TEST_F(AssetsTest, DeletionCascadesAndSnapshotListsNewestRowsFirst) {
  assets.create(threeFormats("a1"));
  assets.create(threeFormats("a2"));
  auto all = assets.snapshot();
  ASSERT_EQ(all.iterable->size(), 2u);
  EXPECT_EQ(*all.iterable->at(0).id, "a2");

  SharesDatabaseFacade shares(*s.db, kLocal);
  auto share = shares.create(core::FlattenedShare{.id = "s1", .asset = "a1", .user = "u", .link = "https://l"});
  EXPECT_EQ(s.db->getAsset("a1").share, "s1");
  EXPECT_EQ(*share.asset->share->id, "s1");
  // An asset with a share answers its existing share.
  EXPECT_EQ(*shares.create(core::FlattenedShare{.id = "s2", .asset = "a1", .user = "v", .link = "x"}).id, "s1");

  EXPECT_TRUE(assets.remove("a1"));
  EXPECT_EQ(s.count<MoorAsset>(), 1u);
  EXPECT_EQ(s.count<MoorFormat>(), 3u);
  EXPECT_EQ(s.count<database::MoorShare>(), 0u);
  EXPECT_EQ(s.count<database::MoorTag>(), 2u);
  EXPECT_EQ(s.count<database::MoorWebsite>(), 1u);
  for (const char* id : {"a1-code", "a1-text", "a1-file"}) EXPECT_FALSE(s.hasContent(id)) << id;
  EXPECT_TRUE(s.hasContent("a2-code"));
  EXPECT_FALSE(assets.remove("a1"));  // printed "asset has already been removed."
}

TEST_F(AssetsTest, ShareUnlinksFromItsAsset) {
  assets.create(threeFormats("a1"));
  SharesDatabaseFacade shares(*s.db, kLocal);
  shares.create(core::FlattenedShare{.id = "s1", .asset = "a1", .user = "u", .link = "https://l"});
  EXPECT_TRUE(shares.remove("s1"));
  EXPECT_FALSE(s.db->getAsset("a1").share.has_value());
  EXPECT_THROW(shares.remove("s1"), FacadeError);
}

TEST_F(AssetsTest, StreamEmitsOnCreateUpdateAndDelete) {
  std::vector<size_t> sizes;
  auto sub = assets.stream().subscribe([&](const core::Assets& a) { sizes.push_back(a.iterable->size()); });
  s.drain();
  assets.create(threeFormats("a1"));
  s.drain();
  auto changed = assets.asset("a1");
  changed.name = "renamed";
  AssetDatabaseFacade(*s.db, kLocal).update(changed);
  s.drain();
  assets.remove("a1");
  s.drain();
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1, 1, 0}));
  assets.stream();  // a second call adds one fresh snapshot
  EXPECT_EQ(sizes.size(), 5u);
  sub.cancel();
}

TEST_F(AssetsTest, UpdateKeepsAbsentValuesAndStoresAnAbsentNameAsEmpty) {
  assets.create(threeFormats("a1"));
  auto changed = assets.asset("a1");
  changed.name.reset();
  changed.description.reset();
  auto updated = AssetDatabaseFacade(*s.db, kLocal).update(changed);
  EXPECT_EQ(updated.name, "");
  EXPECT_EQ(updated.description, "described");
}

// The collection's text is what packaging each asset by itself gives, through changes of rows
// deep inside one asset, of a row every asset shares, a change rolled back and a listing inside
// an open transaction; a change drops the kept texts of the assets it touched and no others.
TEST_F(AssetsTest, EncodedSnapshotFollowsEveryRowItWasBuiltFrom) {
  auto expectSame = [&](const char* when, size_t keptBefore) {
    SCOPED_TRACE(when);
    EXPECT_EQ(assets.keptAssets(), keptBefore);
    EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
    EXPECT_EQ(assets.keptAssets(), s.count<MoorAsset>());
  };
  expectSame("empty", 0);
  for (const char* id : {"a1", "a2", "a3"}) assets.create(threeFormats(id));
  expectSame("three assets", 0);

  auto tagRow = s.db->getTag("a2-t2");  // a format's tag, listed in the asset and in its format
  tagRow.tagText = "renamed";
  s.db->updateTag(tagRow);
  expectSame("a format's tag renamed", 2);

  auto websiteRow = s.db->getWebsite("a3-w1");
  websiteRow.url = "https://moved.example";
  s.db->updateWebsite(websiteRow);
  expectSame("a website moved", 2);

  s.db->connection().execute("DELETE FROM moor_tags WHERE id = ?;", {std::string("a1-t1")});
  expectSame("a tag deleted", 2);

  auto app = s.db->getApplication("app1");
  app.version = "2.0.0";
  s.db->updateApplication(app);
  expectSame("the application every format names", 0);

  EXPECT_THROW(s.db->transaction([&] {
    auto row = s.db->getAsset("a1");
    row.name = "never";
    s.db->updateAsset(row);
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  expectSame("a rename rolled back", 3);

  s.db->transaction([&] {
    auto row = s.db->getAsset("a1");
    row.name = "pending";
    s.db->updateAsset(row);
    EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
    EXPECT_NE(assets.encodedSnapshot().find("pending"), std::string::npos);
  });
  expectSame("a rename committed after a listing inside it", 2);

  assets.remove("a2");
  expectSame("a deletion", 2);

  // Many assets to package at once are read table by table.
  for (int i = 0; i < 40; ++i) {
    const std::string id = "m" + std::to_string(i);
    s.writeContent(id + "-f", "line " + std::to_string(i));
    assets.create(asset(id, {format(id + "-f", id, ClassificationGenericEnum::TEXT, "txt")}));
  }
  expectSame("forty new assets", 2);

  // Past the bound nothing is kept, and every listing packages every asset.
  const size_t bound = AssetsDatabaseFacade::encodedBound();
  AssetsDatabaseFacade::setEncodedBound(0);
  EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
  EXPECT_EQ(assets.keptAssets(), 0u);
  AssetsDatabaseFacade::setEncodedBound(bound);

  // A listing's parts, put together on another thread after a commit has dropped their kept
  // texts, still give the collection as it stood when they were taken.
  expectSame("kept again", 0);
  const std::string before = oneByOne();
  const auto parts = assets.snapshotParts();
  app.version = "3.0.0";
  s.db->updateApplication(app);
  EXPECT_EQ(assets.keptAssets(), 0u);
  EXPECT_EQ(std::async(std::launch::async, [&] { return AssetsDatabaseFacade::encodedSnapshot(parts); }).get(), before);
}

// Many assets to package at once are packaged on a few threads together: the collection's text
// is still what packaging each by itself gives, each text still leaves its relative times to the
// listing, a later change drops the texts of exactly the assets it touched, and an asset whose
// content file cannot be read is left out of the listing, the others listed as before.
TEST_F(AssetsTest, ManyAssetsPackagedTogetherListAsEachByItself) {
  constexpr size_t kMany = 60;
  for (size_t i = 0; i < kMany; ++i) assets.create(threeFormats("r" + std::to_string(i)));
  SharesDatabaseFacade(*s.db, kLocal).create(core::FlattenedShare{.id = "s1", .asset = "r5", .user = "u", .link = "x"});
  FormatsDatabaseFacade::cache() = FormatsCache{};  // the content files are read as well

  const auto parts = assets.snapshotParts();
  EXPECT_EQ(assets.keptAssets(), kMany);
  ASSERT_EQ(parts.texts.size(), kMany);
  for (const auto& text : parts.texts) EXPECT_FALSE(text->holes.empty());
  EXPECT_EQ(AssetsDatabaseFacade::encodedSnapshot(parts), oneByOne());

  auto tagRow = s.db->getTag("r7-t2");
  tagRow.tagText = "renamed";
  s.db->updateTag(tagRow);
  EXPECT_EQ(assets.keptAssets(), kMany - 1);
  auto app = s.db->getApplication("app1");
  app.version = "2.0.0";
  s.db->updateApplication(app);
  EXPECT_EQ(assets.keptAssets(), 0u);
  EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
  EXPECT_EQ(assets.keptAssets(), kMany);

  s.db->updateApplication(app);
  Json expected = parseJson(oneByOne());
  FormatsDatabaseFacade::cache() = FormatsCache{};
  std::filesystem::remove(s.contentPath("r9-text"));
  auto& listed = expected["iterable"];
  listed.erase(std::find_if(listed.begin(), listed.end(), [](const Json& a) { return a["id"] == "r9"; }));
  EXPECT_EQ(parseJson(assets.encodedSnapshot()), expected);
}

// A listing whose assets are packaged off the loop is the collection as it stood at its begin:
// a rename, a creation and a deletion that land while it is made leave it so (the deleted asset,
// whose content went with it, is left out), no text made from rows changed since is kept (the
// others are), and the next listing is the collection as it is now.
TEST_F(AssetsTest, ListingMadeOffTheLoopIsTheCollectionAtItsBegin) {
  for (int i = 0; i < 40; ++i) assets.create(threeFormats("m" + std::to_string(i)));
  FormatsDatabaseFacade::cache() = FormatsCache{};
  core::Assets atBegin;
  for (const auto& row : s.db->allAssets()) atBegin.iterable->push_back(Package::asset(row, *s.db, kLocal));
  std::reverse(atBegin.iterable->begin(), atBegin.iterable->end());

  const auto making = assets.beginParts();
  ASSERT_TRUE(AssetsDatabaseFacade::madeOffLoop(*making));
  auto renamed = s.db->getAsset("m3");
  renamed.name = "renamed";
  s.db->updateAsset(renamed);
  ASSERT_TRUE(assets.remove("m7"));
  assets.create(threeFormats("late"));
  std::async(std::launch::async, [&] { assets.makeParts(*making); }).get();
  const auto parts = assets.finishParts(*making);

  std::erase_if(*atBegin.iterable, [](const core::Asset& a) { return *a.id == "m7"; });
  EXPECT_EQ(AssetsDatabaseFacade::encodedSnapshot(parts), dumpJson(record::toJson(atBegin)));
  EXPECT_EQ(assets.keptAssets(), 38u);  // all but the renamed and the deleted one
  EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
  EXPECT_EQ(assets.keptAssets(), 40u);
}

// A few new assets among many kept ones are packaged off the loop from their own rows, read by
// their indexes on the view rather than from every table read whole: still the collection as it
// stood at the begin (a rename that lands meanwhile is not in it, a deletion leaves out the
// asset whose content went with it), and the next listing is the collection as it is now.
TEST_F(AssetsTest, AFewNewAssetsAmongManyAreMadeFromTheirOwnRows) {
  for (int i = 0; i < 300; ++i) {
    const std::string id = "k" + std::to_string(i);
    s.writeContent(id + "-f", "kept line " + std::to_string(i));
    assets.create(asset(id, {format(id + "-f", id, ClassificationGenericEnum::TEXT, "txt")}));
  }
  EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
  for (int i = 0; i < 35; ++i) assets.create(threeFormats("m" + std::to_string(i)));
  SharesDatabaseFacade(*s.db, kLocal).create(core::FlattenedShare{.id = "s1", .asset = "m5", .user = "u", .link = "x"});
  FormatsDatabaseFacade::cache() = FormatsCache{};
  const Json atBegin = parseJson(oneByOne());

  const auto making = assets.beginParts();
  ASSERT_TRUE(AssetsDatabaseFacade::madeOffLoop(*making));
  EXPECT_TRUE(AssetsDatabaseFacade::madeByAsset(*making));
  auto renamed = s.db->getAsset("m3");
  renamed.name = "renamed";
  s.db->updateAsset(renamed);
  ASSERT_TRUE(assets.remove("m7"));
  std::async(std::launch::async, [&] { assets.makeParts(*making); }).get();
  const auto parts = assets.finishParts(*making);

  Json expected = atBegin;
  auto& listed = expected["iterable"];
  listed.erase(std::find_if(listed.begin(), listed.end(), [](const Json& a) { return a["id"] == "m7"; }));
  const Json made = parseJson(AssetsDatabaseFacade::encodedSnapshot(parts));
  EXPECT_TRUE(made == expected) << "not the collection as it stood at the begin";
  const auto m3 = std::find_if(made["iterable"].begin(), made["iterable"].end(), [](const Json& a) { return a["id"] == "m3"; });
  ASSERT_NE(m3, made["iterable"].end());
  EXPECT_EQ((*m3)["name"], "asset m3");
  EXPECT_EQ(assets.keptAssets(), 300u + 33u);  // all but the renamed and the deleted one
  EXPECT_EQ(assets.encodedSnapshot(), oneByOne());
}

// The parts of some assets alone (a list's) make the texts of those assets and no others, in the
// order asked, an asset not in the collection left out: the first, nothing kept, into a cache of
// their own that takes the kept one's place; the next from what is kept, nothing made; a listing
// after them still made whole off the loop (fewer texts kept than it makes), and a list after
// changes of many of its assets makes those alone, beside the kept texts.
TEST_F(AssetsTest, SomeAssetsAloneMakeTheirOwnTextsAndNoOthers) {
  constexpr int kStored = 100;
  for (int i = 0; i < kStored; ++i) assets.create(threeFormats("p" + std::to_string(i)));
  FormatsDatabaseFacade::cache() = FormatsCache{};
  std::vector<std::string> wanted{"p97", "absent"};
  for (int i = 0; i < kStored; i += 3) wanted.push_back("p" + std::to_string(i));
  const size_t listed = wanted.size() - 1;
  auto textOfWanted = [&] {
    core::Assets some;
    for (const auto& id : wanted) {
      if (id != "absent") some.iterable->push_back(Package::asset(s.db->getAsset(id), *s.db, kLocal));
    }
    return dumpJson(record::toJson(some));
  };
  auto made = [&](std::optional<std::vector<std::string>> only) {
    const auto making = assets.beginParts(std::move(only));
    std::async(std::launch::async, [&] { assets.makeParts(*making); }).get();
    return std::make_pair(AssetsDatabaseFacade::encodedSnapshot(assets.finishParts(*making)),
                          AssetsDatabaseFacade::madeWhole(*making));
  };
  struct Step {
    const char* what;
    bool listing;           // the whole collection, else `wanted`
    int changedBefore;      // assets of `wanted` renamed before it
    bool whole;             // made into a cache of its own
    size_t keptAfter;
  };
  const Step steps[] = {
      {"the first list, nothing kept", false, 0, true, listed},
      {"the same list again", false, 0, false, listed},
      {"a listing after it", true, 0, true, kStored},
      {"the list after changes of many of its assets, fewer than are kept", false, 33, false, kStored},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (int i = 0; i < step.changedBefore; ++i) {
      auto renamed = s.db->getAsset(wanted[2 + i]);
      renamed.name = "renamed " + std::to_string(i);
      s.db->updateAsset(renamed);
    }
    const uint64_t orderReads = assets.wholeOrderReads();
    const auto [text, whole] = made(step.listing ? std::nullopt : std::optional(wanted));
    EXPECT_TRUE(text == (step.listing ? oneByOne() : textOfWanted())) << text.substr(0, 300);
    EXPECT_EQ(whole, step.whole);
    EXPECT_EQ(assets.keptAssets(), step.keptAfter) << "texts of assets it does not list were made";
    if (!step.whole) {
      EXPECT_EQ(assets.wholeOrderReads(), orderReads);
    }
  }
}

// Many assets' records are made off the loop from a view of the store, on a few threads
// together: the same records as on the loop, in the same order; with few assets, no view.
TEST_F(AssetsTest, SnapshotMadeOffTheLoopIsTheSnapshot) {
  for (int i = 0; i < 3; ++i) assets.create(threeFormats("f" + std::to_string(i)));
  EXPECT_EQ(assets.snapshotView(), nullptr);
  for (int i = 0; i < 40; ++i) assets.create(threeFormats("m" + std::to_string(i)));
  FormatsDatabaseFacade::cache() = FormatsCache{};
  const std::string onTheLoop = dumpJson(record::toJson(assets.snapshot()));
  auto view = assets.snapshotView();
  ASSERT_NE(view, nullptr);
  const core::Assets offTheLoop =
      std::async(std::launch::async, [&] { return assets.snapshotFrom(std::move(view)); }).get();
  EXPECT_EQ(dumpJson(record::toJson(offTheLoop)), onTheLoop);
}

// The lists made from a view of the store (shares, tags) leave out the asset whose content file
// is damaged, with one warning naming the file, instead of failing whole; and the asset deleted
// after the view was taken, whose file went with it, without a warning: that is not damage.
TEST_F(AssetsTest, ListsFromAnEarlierViewLeaveOutDamagedAndDeletedAssets) {
  SharesDatabaseFacade shares(*s.db, kLocal);
  TagsDatabaseFacade tags(*s.db, kLocal);
  for (int i = 0; i < 40; ++i) {
    const std::string id = "v" + std::to_string(i);
    assets.create(threeFormats(id));
    shares.create(core::FlattenedShare{.id = "s" + std::to_string(i), .asset = id, .user = "u", .link = "x"});
  }
  std::filesystem::resize_file(s.contentPath("v0-code"), 10);
  FormatsDatabaseFacade::cache() = FormatsCache{};
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("captured", sink));

  auto shareView = shares.snapshotView();
  auto tagView = tags.snapshotView();
  ASSERT_NE(shareView, nullptr);
  ASSERT_NE(tagView, nullptr);
  ASSERT_TRUE(assets.remove("v1"));
  ASSERT_FALSE(s.hasContent("v1-code"));
  std::optional<PackagedTexts> sharesMade, tagsMade;
  std::async(std::launch::async, [&] {
    sharesMade = shares.snapshotTexts(std::move(shareView));
    tagsMade = tags.snapshotTexts(std::move(tagView));
  }).get();
  spdlog::set_default_logger(previous);

  ASSERT_TRUE(sharesMade && tagsMade);
  EXPECT_EQ(sharesMade->texts.size(), 38u);
  EXPECT_EQ(tagsMade->texts.size(), 38u * 2);
  for (const auto* made : {&*sharesMade, &*tagsMade}) {
    for (const auto& text : made->texts) {
      EXPECT_EQ(text.find("\"v0\""), std::string::npos);
      EXPECT_EQ(text.find("\"v1\""), std::string::npos);
    }
  }
  const std::string told = log.str();
  EXPECT_NE(told.find("v0-code.trovel is damaged"), std::string::npos) << told;
  EXPECT_EQ(told.find("v1-code"), std::string::npos) << told;
}

// A text of a fragment from DeferredContents::kFromBytes on is left out of its asset's kept text
// and written once where the listing is: the collection's text is still what packaging each
// asset by itself gives (escapes and all), whether the contents are written beforehand or read
// where they go, and a kept text stays small. A content that cannot be read is told as any
// asset's: written beforehand, the asset is named, and packaged again it fails as before.
TEST_F(AssetsTest, LargeTextsAreLeftOutOfKeptTextsAndWrittenOnce) {
  std::string large;
  for (int line = 0; large.size() < DeferredContents::kFromBytes + 1000; ++line) {
    large += "line " + std::to_string(line) + ": \"quoted\" \\ tab\t caf\u00e9 \u2603\n";
  }
  for (const char* id : {"big1", "small", "big2"}) {
    const std::string f = std::string(id) + "-f";
    const std::string text = id == std::string("small") ? std::string("a few words") : large + id;
    s.writeContent(f, text);
    assets.create(asset(id, {format(f, id, ClassificationGenericEnum::TEXT, "txt", Content::kFragment,
                                    static_cast<int64_t>(text.size()))}));
  }
  FormatsDatabaseFacade::cache() = FormatsCache{};
  const std::string whole = oneByOne();
  FormatsDatabaseFacade::cache() = FormatsCache{};

  auto parts = assets.snapshotParts();
  ASSERT_EQ(parts.texts.size(), 3u);
  EXPECT_EQ(*parts.ids, (std::vector<std::string>{"big2", "small", "big1"}));
  for (size_t i : {0u, 2u}) {
    EXPECT_FALSE(parts.texts[i]->contents.empty());
    EXPECT_LT(parts.texts[i]->plainSize, 64u * 1024) << "the kept text holds the content";
  }
  EXPECT_TRUE(parts.texts[1]->contents.empty());
  EXPECT_FALSE(parts.ascii) << "a listing of its own texts alone would not know the contents' charset";
  EXPECT_EQ(AssetsDatabaseFacade::encodedSnapshot(parts), whole);  // read where they go
  EXPECT_TRUE(AssetsDatabaseFacade::hasContents(parts));
  EXPECT_TRUE(AssetsDatabaseFacade::writeContents(parts).empty());
  ASSERT_TRUE(parts.contents);
  EXPECT_EQ(parts.contents->texts.size(), 2u);
  EXPECT_FALSE(parts.ascii);
  EXPECT_EQ(AssetsDatabaseFacade::encodedSnapshot(parts), whole);
  EXPECT_EQ(assets.encodedSnapshot(), whole);  // from the kept texts

  writeContentFile(s.contentPath("big1-f"), std::string("\xff\xfe not text"));
  auto damaged = assets.snapshotParts();
  EXPECT_EQ(AssetsDatabaseFacade::writeContents(damaged), std::vector<size_t>{2});
  // Packaged again, it tells of its damaged content file, and is left out as any such asset is.
  assets.packageAgain(damaged, {2});
  EXPECT_EQ(*damaged.ids, (std::vector<std::string>{"big2", "small"}));
  EXPECT_EQ(damaged.texts.size(), 2u);
}

// The previous language of the prior, found through the creation-time index, is what walking
// the full snapshot gives: the first asset unless a later code asset is strictly newer, the
// first of equally new ones winning.
TEST_F(AssetsTest, PreviousLanguageIsTheWalkOverTheSnapshot) {
  auto walk = [&]() -> std::optional<std::string> {
    const auto all = assets.snapshot();
    if (all.iterable->empty()) return std::nullopt;
    const core::Asset* candidate = &all.iterable->front();
    for (const auto& a : *all.iterable) {
      const auto& original = *a.original->reference;
      if (original->classification->generic.get() == ClassificationGenericEnum::CODE &&
          candidate->created->value->micros < a.created->value->micros) {
        candidate = &a;
      }
    }
    return std::string(record::wireOf((*candidate->original->reference)->ext.get()));
  };
  EXPECT_EQ(assets.previousLanguage(), std::nullopt);
  struct Step {
    const char* id;
    ClassificationGenericEnum generic;
    const char* ext;
    int day;
    const char* expected;
  };
  const std::vector<Step> steps{
      {"a1", ClassificationGenericEnum::CODE, "rs", 10, "rs"},
      {"a2", ClassificationGenericEnum::TEXT, "txt", 5, "rs"},   // a newer code asset wins
      {"a3", ClassificationGenericEnum::CODE, "py", 3, "rs"},
      {"a4", ClassificationGenericEnum::CODE, "go", 10, "go"},   // equally new: the first stays
      {"a5", ClassificationGenericEnum::TEXT, "txt", 20, "txt"}, // no code asset is newer
      {"a6", ClassificationGenericEnum::CODE, "js", 1, "go"},    // of two equally new, the later row
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.id);
    const std::string formatId = std::string(step.id) + "-f";
    s.writeContent(formatId, "content");
    auto a = asset(step.id, {format(formatId, step.id, step.generic, step.ext)});
    a.created = at(step.day);
    assets.create(a);
    EXPECT_EQ(assets.previousLanguage(), walk());
    EXPECT_EQ(assets.previousLanguage(), step.expected);
  }
}

}  // namespace
}  // namespace kalvex::storage

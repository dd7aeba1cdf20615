// Formats on a real store: creation with content rows, metric, analysis, websites and tags;
// packaging full and flattened; the content cache; deletion with everything below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "database/converters/list_converters.h"
#include "facades/analysis_facades.h"
#include "facades/facade_error.h"
#include "facades/format_database_facade.h"
#include "facades/format_metrics_database_facade.h"
#include "facades/formats_database_facade.h"
#include "facades/label_facades.h"
#include "facades/package/package.h"
#include "facade_store.h"
#include "records.h"

namespace kalvex::storage {
namespace {

using namespace testing;
using core::ClassificationGenericEnum;
using database::MoorFile;
using database::MoorFormat;
using database::MoorFormatMetric;
using database::MoorFragment;
using database::MoorTag;
using database::MoorWebsite;

std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no failure>";
}

class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatsDatabaseFacade::cache() = FormatsCache{};
    storeApplication(db());
    db().createAsset(assetRow("a1", "f1"));
  }
  database::Database& db() { return *s.db; }

  // f1: a code fragment with a website and a tag of its own and a code analysis; f2: a file.
  void createTwo() {
    s.writeContent("f1", "console.log(\"hé\");");
    s.writeContent("f2", "file body");
    auto f1 = format("f1", "a1", ClassificationGenericEnum::CODE, "js");
    f1.websites = core::Websites{.iterable = std::vector{website("w1", "a1", "https://a.example", "f1")}};
    f1.tags = core::Tags{.iterable = std::vector{tag("t1", "a1", "first", "f1")}};
    core::CodeAnalysis code;
    code.id = "c1";
    code.analysis = "an1";
    code.type = ClassificationGenericEnum::CODE;
    code.language = "js";
    f1.analysis = core::Analysis{.id = "an1", .format = "f1"};
    f1.analysis->code = code;
    FormatsDatabaseFacade::staticCreate(db(), f1, kLocal);
    FormatsDatabaseFacade::staticCreate(db(), format("f2", "a1", ClassificationGenericEnum::TEXT, "txt", Content::kFile, 9),
                                        kLocal);
  }

  FacadeStore s;
};

TEST_F(FormatsTest, CreatedFormatsReadBackFullAndFlattened) {
  createTwo();
  EXPECT_EQ(s.count<MoorFragment>(), 1u);
  EXPECT_EQ(s.count<MoorFile>(), 1u);
  const MoorFormat f1 = db().getFormat("f1");
  EXPECT_EQ(f1.fragment, "f1");
  EXPECT_EQ(f1.analysis, "an1");
  // Without synced and deleted, both are stored as the creation time.
  EXPECT_TRUE(f1.synced.has_value() && f1.deleted.has_value());

  EXPECT_EQ(fixtureMismatch("format_full", record::toJson(Package::format(db(), f1, kLocal))), "");
  EXPECT_EQ(fixtureMismatch("format_flattened", record::toJson(Package::flattenedFormat(db(), db().getFormat("f2"), kLocal))), "");

  auto metrics = FormatMetricsDatabaseFacade(db(), kLocal).snapshot();
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(*metrics[0].identifiers, std::vector<std::string>{"f1"});
}

TEST_F(FormatsTest, ContentOfEveryKind) {
  const Bytes png{0x89, 'P', 'N', 'G', 0, 0xff};
  writeContentFile(s.contentPath("img"), png);
  db().createFragment(MoorFragment{.id = "img"});
  core::Classification image{.generic = ClassificationGenericEnum::IMAGE, .specific = core::ClassificationSpecificEnum::png};
  auto fragment = Package::fragment(image, db(), "img", "img", s.contentPath("img"), kLocal);
  ASSERT_TRUE(fragment && fragment->bytes && !fragment->string);
  EXPECT_EQ(fragment->bytes->raw, (std::vector<int64_t>{0x89, 'P', 'N', 'G', 0, 0xff}));

  // Not UTF-8 as text, and a kind that has no fragment form: the generic text, nothing cached.
  core::Classification text{.generic = ClassificationGenericEnum::TEXT, .specific = core::ClassificationSpecificEnum::txt};
  db().createFragment(MoorFragment{.id = "bad"});
  writeContentFile(s.contentPath("bad"), Bytes{0xc3, 0x28});
  EXPECT_EQ(failureOf([&] { Package::fragment(text, db(), "bad", "bad", s.contentPath("bad"), kLocal); }),
            "Attempting to Package a Fragment, but something went wrong retrieving the fragment's file. Please ensure "
            "that file is truly is present.(FormatFacade)");
  core::Classification video{.generic = ClassificationGenericEnum::VIDEO, .specific = core::ClassificationSpecificEnum::mp4};
  EXPECT_NE(failureOf([&] { Package::fragment(video, db(), "img2", "img", s.contentPath("img"), kLocal); }).find("something went wrong"),
            std::string::npos);
  EXPECT_TRUE(FormatsDatabaseFacade::cache().fragments.count("bad") == 0);
  // No identifier: nothing read, whatever the mode.
  EXPECT_EQ(Package::fragment(text, db(), "x", std::nullopt, "", "CLOUD"), nullptr);
  EXPECT_FALSE(Package::file(db(), std::nullopt, "x", "", "CLOUD"));
  EXPECT_NE(failureOf([&] { Package::file(db(), "nope", "nope", s.contentPath("nope"), kLocal); })
                .find("(FormatFacade) Attempting to Package a File, but was unable to find it in the DB. Error: Bad state: No element"),
            std::string::npos);
}

TEST_F(FormatsTest, CacheHitIsTheSameObjectAfterTheFileIsGone) {
  createTwo();
  const MoorFormat f1 = db().getFormat("f1");
  auto first = Package::fragment(f1.classification, db(), "f1", f1.fragment, s.contentPath("f1"), kLocal);
  ASSERT_TRUE(first && first->string);
  EXPECT_EQ(*first->string->raw, "console.log(\"hé\");");
  std::filesystem::remove(s.contentPath("f1"));
  std::filesystem::remove(s.contentPath("f2"));
  EXPECT_EQ(Package::fragment(f1.classification, db(), "f1", f1.fragment, s.contentPath("f1"), kLocal), first);
  auto file = Package::file(db(), "f2", "f2", s.contentPath("f2"), kLocal);
  ASSERT_TRUE(file && file->bytes);
  EXPECT_EQ(file->bytes->raw.size(), 9u);
  // The row read comes first: with the row gone the cached content does not answer.
  db().deleteFragment(MoorFragment{.id = "f1"});
  EXPECT_NE(failureOf([&] { Package::fragment(f1.classification, db(), "f1", "f1", "", kLocal); })
                .find("(FormatFacade)Attempting to Package a Fragment, but was unable to find it in the DB. Error: "),
            std::string::npos);
}

TEST_F(FormatsTest, DeletionRemovesRowsFileCacheMetricAnalysisWebsitesAndTags) {
  createTwo();
  Package::format(db(), db().getFormat("f1"), kLocal);  // fills the cache
  ASSERT_EQ(FormatsDatabaseFacade::cache().fragments.count("f1"), 1u);
  EXPECT_TRUE(FormatsDatabaseFacade::staticDelete(db(), "f1", kLocal));
  EXPECT_EQ(db().where<MoorFormat>({{"id", "f1"}}).size(), 0u);
  EXPECT_EQ(s.count<MoorFragment>(), 0u);
  EXPECT_FALSE(s.hasContent("f1"));
  EXPECT_EQ(FormatsDatabaseFacade::cache().fragments.count("f1"), 0u);
  EXPECT_EQ(s.count<MoorWebsite>(), 0u);
  EXPECT_EQ(s.count<MoorTag>(), 0u);
  EXPECT_EQ(s.count<database::MoorAnalysis>(), 0u);
  EXPECT_EQ(s.count<database::MoorCodeAnalysis>(), 0u);
  auto metrics = db().all<MoorFormatMetric>();
  ASSERT_EQ(metrics.size(), 1u);  // the (CODE, js) pair went with its last format
  EXPECT_EQ(metrics[0].specific, "txt");
  // Gone already: answered as done.
  EXPECT_TRUE(FormatsDatabaseFacade::staticDelete(db(), "f1", kLocal));
}

TEST_F(FormatsTest, ContentFileThatCannotBeDeletedStillLetsTheRestGo) {
  createTwo();
  std::filesystem::remove(s.contentPath("f1"));
  std::filesystem::create_directories(s.contentPath("f1") + "/blocker");  // a folder rm cannot remove
  EXPECT_TRUE(FormatsDatabaseFacade::staticDelete(db(), "f1", kLocal));
  EXPECT_EQ(s.count<MoorWebsite>(), 0u);
  EXPECT_EQ(s.count<MoorTag>(), 0u);
  EXPECT_EQ(s.count<database::MoorAnalysis>(), 0u);
  EXPECT_EQ(db().all<MoorFormatMetric>().size(), 1u);
}

TEST_F(FormatsTest, BothOrNeitherContentIsRefusedBeforeAnyWrite) {
  for (Content c : {Content::kBoth, Content::kNeither}) {
    EXPECT_THROW(FormatsDatabaseFacade::staticCreate(db(), format("fx", "a1", ClassificationGenericEnum::CODE, "js", c), kLocal),
                 FacadeError);
  }
  EXPECT_EQ(s.count<MoorFormat>(), 0u);
  EXPECT_EQ(s.count<MoorFormatMetric>(), 0u);
}

TEST_F(FormatsTest, UpdateMovesTheFormatBetweenMetricsWhenTheExtensionChanges) {
  createTwo();
  auto changed = format("f1", "a1", ClassificationGenericEnum::CODE, "py");
  changed.updated = at(9);
  auto result = FormatDatabaseFacade(db(), kLocal).update(changed);
  EXPECT_EQ(*result.ext, core::Ext::py);
  EXPECT_EQ(db().getFormat("f1").analysis, "an1");  // kept: the record carries none
  FormatMetricsDatabaseFacade::write(db());
  std::vector<std::string> pairs;
  for (const auto& m : db().all<MoorFormatMetric>()) pairs.push_back(m.generic + "/" + m.specific);
  EXPECT_EQ(pairs, (std::vector<std::string>{"TEXT/txt", "CODE/py"}));
}

TEST_F(FormatsTest, MetricRowsKeepOrderAndDropEmptyPairs) {
  auto metric = [](std::vector<std::string> ids) {
    return core::FormatMetric{.generic = ClassificationGenericEnum::CODE, .specific = core::ClassificationSpecificEnum::js,
                              .identifiers = ids};
  };
  FormatMetricsDatabaseFacade::staticCreate(metric({"x1"}), kLocal, db());
  FormatMetricsDatabaseFacade::staticCreate(metric({"x2", "x1", "x2"}), kLocal, db());
  EXPECT_EQ(db().all<MoorFormatMetric>()[0].identifiers, (std::vector<std::string>{"x1", "x2"}));
  EXPECT_TRUE(FormatMetricsDatabaseFacade::staticDelete(metric({"x1", "nope"}), kLocal, db()));
  EXPECT_TRUE(FormatMetricsDatabaseFacade::staticDelete(metric({"x2"}), kLocal, db()));
  EXPECT_EQ(s.count<MoorFormatMetric>(), 0u);
  db().createFormatMetric(MoorFormatMetric{.id = "m9", .generic = "CODE", .specific = "klingon"});
  EXPECT_EQ(failureOf([&] { FormatMetricsDatabaseFacade(db(), kLocal).snapshot(); }).substr(0, 40),
            "Attempted to _packageFormatMetric but fa");
}

// Adding to a metric works from rows kept between creations and is written later, with other
// additions; what it writes must stay what reading the row and writing the whole list gives,
// whoever else wrote or rolled back meanwhile, and reads see an addition once it committed.
TEST_F(FormatsTest, MetricAdditionsFollowRollbacksAndOtherWriters) {
  const auto metric = [](std::vector<std::string> ids) {
    return core::FormatMetric{.generic = ClassificationGenericEnum::CODE, .specific = core::ClassificationSpecificEnum::js,
                              .identifiers = ids};
  };
  const auto rawRows = [&] {
    const auto rows = db().connection().select("SELECT identifiers FROM moor_format_metrics;");
    return rows.size() == 1 ? std::get<std::string>(rows.front()["identifiers"]) : "<" + std::to_string(rows.size()) + " rows>";
  };
  const auto stored = [&] {
    FormatMetricsDatabaseFacade::write(db());
    return rawRows();
  };
  const auto count = [&] {
    const auto counts = FormatMetricsDatabaseFacade(db(), kLocal).counts();
    return counts.size() == 1 ? counts[0].count : 1000 + counts.size();
  };
  FormatMetricsDatabaseFacade::add(metric({"x1"}), kLocal, db());
  FormatMetricsDatabaseFacade::add(metric({"x2", "x2"}), kLocal, db());
  EXPECT_EQ(rawRows(), "<0 rows>");  // not written yet, but read
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(stored(), R"(["x1","x2"])");
  // Taken back with the transaction that added it.
  EXPECT_THROW(db().transaction([&] {
    FormatMetricsDatabaseFacade::add(metric({"x3"}), kLocal, db());
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(count(), 2u);
  FormatMetricsDatabaseFacade::add(metric({"x4"}), kLocal, db());
  // Written in a transaction that rolls back: waits again, and is written with the next write.
  EXPECT_THROW(db().transaction([&] {
    FormatMetricsDatabaseFacade::write(db());
    EXPECT_EQ(rawRows(), R"(["x1","x2","x4"])");
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(rawRows(), R"(["x1","x2"])");
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(stored(), R"(["x1","x2","x4"])");
  // Rewritten by another writer, in a text of its own form.
  db().connection().execute(R"(UPDATE moor_format_metrics SET identifiers = '[7, "x1"]';)");
  FormatMetricsDatabaseFacade::add(metric({"x1", "x5", "é\"q"}), kLocal, db());
  EXPECT_EQ(count(), 4u);
  EXPECT_EQ(*FormatMetricsDatabaseFacade(db(), kLocal).snapshot()[0].identifiers,
            (std::vector<std::string>{"7", "x1", "x5", "é\"q"}));
  EXPECT_EQ(stored(), R"(["7","x1","x5","é\"q"])");
  // Removed, then added again: a new row, which the loop writes within a second.
  FormatMetricsDatabaseFacade::add(metric({"x6"}), kLocal, db());
  EXPECT_TRUE(FormatMetricsDatabaseFacade::staticDelete(metric({"7", "x1", "x5", "é\"q", "x6"}), kLocal, db()));
  FormatMetricsDatabaseFacade::add(metric({"x7"}), kLocal, db());
  EXPECT_EQ(rawRows(), "<0 rows>");
  // The loop runs until that write has come, however late a loaded machine runs its timer (a hang
  // guard of 30 s), or until it has nothing left to do.
  s.loop.restart();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       rawRows() == "<0 rows>" && !s.loop.stopped() && std::chrono::steady_clock::now() < until;) {
    s.loop.run_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(rawRows(), R"(["x7"])");
}

// The rows a start reads on a connection of its own are kept for the additions to come only while
// the table stands as it stood when they were read: kept after another write, they would make the
// next addition drop what that write added.
TEST_F(FormatsTest, MetricRowsReadBesideTheLoopAreKeptOnlyWhileTheTableIsUnchanged) {
  const auto metric = [](std::vector<std::string> ids) {
    return core::FormatMetric{.generic = ClassificationGenericEnum::CODE, .specific = core::ClassificationSpecificEnum::js,
                              .identifiers = ids};
  };
  for (const bool writtenMeanwhile : {false, true}) {
    SCOPED_TRACE(writtenMeanwhile ? "written meanwhile" : "unchanged");
    db().connection().execute("DELETE FROM moor_format_metrics;");
    FormatMetricsDatabaseFacade::staticCreate(metric({"x1"}), kLocal, db());
    s.reopen();  // nothing kept: as at a start
    const uint64_t version = FormatMetricsDatabaseFacade::rowsVersion(db());
    std::shared_ptr<FormatMetricAdditions::KeptRows> rows;
    {
      database::Connection reader(db().connection().file());
      rows = FormatMetricsDatabaseFacade::readRows(db(), reader);
    }
    if (writtenMeanwhile) db().connection().execute(R"(UPDATE moor_format_metrics SET identifiers = '["x1","x2"]';)");
    FormatMetricsDatabaseFacade::keepRows(db(), rows, version);
    FormatMetricsDatabaseFacade::add(metric({"x3"}), kLocal, db());
    FormatMetricsDatabaseFacade::write(db());
    EXPECT_EQ(db().all<MoorFormatMetric>().at(0).identifiers,
              writtenMeanwhile ? (std::vector<std::string>{"x1", "x2", "x3"}) : (std::vector<std::string>{"x1", "x3"}));
  }
}

// A store locked by another program when the additions are due: they wait, and are written
// once it is free.
TEST_F(FormatsTest, MetricAdditionsWaitOutAnOutsideLock) {
  FormatMetricsDatabaseFacade::add(
      core::FormatMetric{.generic = ClassificationGenericEnum::TEXT, .specific = core::ClassificationSpecificEnum::txt,
                         .identifiers = std::vector<std::string>{"x1"}},
      kLocal, db());
  database::Connection outside(db().connection().file());
  outside.execute("BEGIN IMMEDIATE;");
  db().connection().execute("PRAGMA busy_timeout = 50;");
  EXPECT_THROW(FormatMetricsDatabaseFacade::write(db()), std::exception);
  EXPECT_EQ(FormatMetricsDatabaseFacade(db(), kLocal).counts().at(0).count, 1u);
  outside.execute("COMMIT;");
  FormatMetricsDatabaseFacade::write(db());
  ASSERT_EQ(s.count<MoorFormatMetric>(), 1u);
  EXPECT_EQ(db().all<MoorFormatMetric>()[0].identifiers, std::vector<std::string>{"x1"});
}

// A stop that never wrote them (kill -9) leaves formats that no row lists: the next start files
// them again; a closing store writes what waits.
TEST_F(FormatsTest, UnwrittenMetricAdditionsAreWrittenOnCloseAndRecoveredAfterAKill) {
  createTwo();
  FormatMetricsDatabaseFacade::write(db());
  auto unlisted = db().getFormat("f1");  // as a killed process left it: a format, no metric
  unlisted.id = "f3";
  db().createFormat(unlisted);
  {
    // Asked on a connection of its own, as a start does beside the loop.
    database::Connection reader(db().connection().file());
    EXPECT_EQ(FormatMetricsDatabaseFacade::unlisted(reader), std::vector<std::string>{"f3"});
  }
  EXPECT_EQ(FormatMetricsDatabaseFacade::recover(kLocal, db(), {"f1", "f3"}), 1u);  // f1 is listed
  EXPECT_EQ(FormatMetricsDatabaseFacade::recover(kLocal, db(), {"f3"}), 0u);        // already waiting
  EXPECT_EQ(FormatMetricsDatabaseFacade::recover(kLocal, db()), 0u);
  s.reopen();
  std::vector<std::string> rows;
  for (const auto& m : db().all<MoorFormatMetric>()) {
    rows.push_back(m.generic + "/" + m.specific + ":" + database::StringArrayConverter::mapToSql(m.identifiers));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{R"(CODE/js:["f1","f3"])", R"(TEXT/txt:["f2"])"}));
  EXPECT_EQ(FormatMetricsDatabaseFacade::recover(kLocal, db()), 0u);
}

TEST_F(FormatsTest, ImageAnalysisDeletionTakesTheOcrFormatsAlong) {
  createTwo();
  s.writeContent("raw", "text");
  s.writeContent("hocr", "<p>text</p>");
  FormatsDatabaseFacade::staticCreate(db(), format("raw", "a1", ClassificationGenericEnum::TEXT, "txt", Content::kFile), kLocal);
  FormatsDatabaseFacade::staticCreate(db(), format("hocr", "a1", ClassificationGenericEnum::TEXT, "html", Content::kFile), kLocal);
  core::OCRAnalysis ocr;
  ocr.id = "o1";
  ocr.raw = record::Box<core::Format>(format("raw", "a1", ClassificationGenericEnum::TEXT, "txt"));
  ocr.hocr = record::Box<core::Format>(format("hocr", "a1", ClassificationGenericEnum::TEXT, "html"));
  ocr.version = "1.0.0";
  ocr.image = "i1";
  core::ImageAnalysis image{.id = "i1", .analysis = "an1"};
  image.ocr = ocr;
  auto stored = ImageAnalysesDatabaseFacade(db(), kLocal).create(image);
  EXPECT_EQ(*(*stored.ocr->raw)->id, "raw");
  EXPECT_EQ(db().getAnalysis("an1").image, "i1");

  EXPECT_TRUE(FormatsDatabaseFacade::staticDelete(db(), "f1", kLocal));
  EXPECT_EQ(s.count<database::MoorImageAnalysis>(), 0u);
  EXPECT_EQ(s.count<database::MoorOcrAnalysis>(), 0u);
  EXPECT_TRUE(db().where<MoorFormat>({{"id", "raw"}}).empty());
  EXPECT_TRUE(db().where<MoorFormat>({{"id", "hocr"}}).empty());
  EXPECT_FALSE(s.hasContent("raw"));
  EXPECT_FALSE(s.hasContent("hocr"));
}

TEST_F(FormatsTest, EveryOperationRefusesAnotherModeBeforeTouchingTheStore) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { FormatsDatabaseFacade(db(), "local").create(format("f", "a1", ClassificationGenericEnum::CODE, "js")); },
       "Cloud not implemented yet for FormatsDatabaseFacade(create)"},
      {[&] { FormatsDatabaseFacade::staticDelete(db(), "f", "CLOUD"); }, "Cloud not implemented yet. FormatsDatabaseFacade(delete)"},
      {[&] { TagsDatabaseFacade(db(), "").create(tag("t", "a1", "x")); }, "Cloud not implemented yet for TagsDatabaseFacade(create)"},
      {[&] { WebsitesDatabaseFacade(db(), "").remove("w"); }, "Cloud not implemented yet. WebsitesDatabaseFacade(delete)"},
      {[&] { TagsDatabaseFacade(db(), "").snapshot(); }, "Cloud not implemented yet for TagsDatabaseFacade(snapshot)"},
      {[&] { FormatMetricsDatabaseFacade(db(), "").snapshot(); }, "Cloud not implemented yet. FormatMetricsDatabaseFacade(snapshot)"},
      {[&] { AnalysesDatabaseFacade::staticDelete("x", db(), "local"); }, "Cloud not implemented yet. AnalysesDatabaseFacade(delete)"},
      {[&] { ImageAnalysesDatabaseFacade(db(), "local").create(core::ImageAnalysis{}); },
       "Cloud not implemented yet. ImageAnalysesDatabaseFacade(create)"},
      {[&] { Package::imageAnalysis(database::MoorImageAnalysis{}, db(), "x"); }, "Cloud (Package.flattenedAnalysis) not implemented"},
      {[&] { FormatDatabaseFacade(db(), "x").snapshot("f1"); }, "Cloud not implemented yet for FormatDatabaseFacade(snapshot)"},
      {[&] { Package::groupedTimestamp(day(1), "x"); }, "Cloud not implemented yet. Package.GroupedTimestamp"},
  };
  for (const auto& [call, text] : cases) EXPECT_EQ(failureOf(call), text);
}

TEST_F(FormatsTest, TagsAndWebsitesTwins) {
  auto noStamp = tag("t2", "a1", "x");
  noStamp.created = core::GroupedTimestamp{};
  EXPECT_EQ(failureOf([&] { TagsDatabaseFacade(db(), kLocal).create(noStamp); }),
            "Attempted to Create A Tag, but failed because the updated or created time stamp did not include a value.");
  TagsDatabaseFacade tags(db(), kLocal);
  tags.create(tag("t1", "a1", "one"));
  tags.create(tag("t2", "a1", "two"));
  EXPECT_THROW(tags.create(tag("t1", "a1", "again")), std::exception);
  auto list = tags.snapshot();
  ASSERT_EQ(list.iterable->size(), 2u);
  EXPECT_EQ(*list.iterable->at(0).text, "one");  // store order, not newest first
  EXPECT_TRUE(tags.remove("t1"));
  EXPECT_TRUE(tags.remove("t1"));  // already gone: printed and true
  auto changed = tag("t2", "other-asset", "renamed");
  auto updated = TagDatabaseFacade(db(), kLocal).update(changed);
  EXPECT_EQ(*updated.text, "renamed");
  EXPECT_EQ(*updated.asset->id, "a1");  // links stay as created
  WebsitesDatabaseFacade sites(db(), kLocal);
  sites.create(website("w1", "a1", "https://x.example"));
  EXPECT_EQ(sites.snapshot().iterable->size(), 1u);
  EXPECT_TRUE(sites.remove("w1"));
}

}  // namespace
}  // namespace kalvex::storage

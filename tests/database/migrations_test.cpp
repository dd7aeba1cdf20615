/*
 * Tests the upgrade chain that carries an older store to version 31 when a TestStore opens it.
 * Older stores are made from raw SQL with a chosen user version, and content files are written
 * gzip-compressed under the names older versions used. Then open() runs the steps, with stdout
 * captured because the steps print progress. The tests check the final tables, rows, moved content
 * and identity files, and what the test classifier was asked to classify. They also check that a
 * failing step is named in the error and leaves the stored version and files as they were. The
 * last test checks the lookup indexes on new, reopened and upgraded stores.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "database/content_files.h"
#include "database/lookup_indexes.h"
#include "database/migrations/upgrade.h"
#include "support/failing_disk.h"
#include "test_store.h"

namespace kalvex::database {
namespace {

namespace fs = std::filesystem;
using testing::TestStore;

// A store file at an older version, made by raw SQL.
void makeStore(TestStore& s, int version, const std::vector<std::string>& statements) {
  // A fresh TestStore may not have the store's directory yet, so it is made before SQLite opens
  // the file.
  fs::create_directories(s.storeFile().parent_path());
  Connection c(s.storeFile());
  for (const auto& sql : statements) c.execute(sql);
  // The upgrade reads the user version set here as the stored version and starts at entryStep of
  // it.
  c.setUserVersion(version);
}

// The current schema, minus what an older version lacked.
std::vector<std::string> currentSchemaWithout(std::initializer_list<const char*> dropped) {
  // The result is the current schema's statements followed by one DROP TABLE per named table. So
  // it stands for an older version that lacked those tables, and an empty list gives the current
  // schema.
  auto out = schemaStatements();
  for (const char* table : dropped) out.push_back(std::string("DROP TABLE ") + table + ";");
  return out;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeContent(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // Content files are stored gzip-compressed. contentOf reverses this, so tests can compare plain
  // text.
  auto gz = gzipCompress(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  writeWholeFile(p, gz);
}

std::string contentOf(const fs::path& p) {
  auto raw = gzipDecompress(readWholeFile(p));
  return std::string(raw.begin(), raw.end());
}

std::optional<std::string> one(Connection& c, const std::string& sql) {
  auto rows = c.select(sql);
  if (rows.empty()) return std::nullopt;
  // Gives the text of the first row's first column, looked up by its name from cells(), or nullopt
  // when the query returns no rows.
  return rows[0].text(rows[0].cells()[0].first);
}

// An older store's text format row `id` of application `application`, for asset "a1".
std::string textFormatRow(const std::string& id, const std::string& application) {
  // The id and application are spliced into the SQL text, so they must not contain quotes. The
  // classification is the JSON object form the classification converter reads.
  return "INSERT INTO moor_formats (id, creator, classification, role, ext, application, asset, bytes, created, updated) "
         "VALUES ('" + id + "', 'c', '{\"generic\":\"TEXT\",\"specific\":\"text\"}', 'ORIGINAL', 'text', '" + application +
         "', 'a1', 1, 1, 1);";
}

// An older store's Python code format row, bound to its id and its stored analysis text (or NULL).
const char* kCodeFormatRow =
    "INSERT INTO moor_formats (id, creator, classification, role, ext, application, asset, bytes, created, updated, "
    "analysis) VALUES (?, 'c', '{\"generic\":\"CODE\",\"specific\":\"py\"}', 'ORIGINAL', 'py', 'app', 'a1', 1, 1, 1, ?);";

// Gives the exception message if opening throws, and an empty string if the open succeeds. Tests
// then search the message for the failing step.
std::string openError(TestStore& s) {
  try {
    s.open();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// At version 1 a format's content sits in the value column. Step 5 moves it into files, and a
// later step renames those files.
const char* kV1Formats =
    "CREATE TABLE moor_formats (id TEXT NOT NULL, creator TEXT NOT NULL, classification TEXT NOT NULL, icon TEXT NULL, "
    "role TEXT NOT NULL, ext TEXT NOT NULL, application TEXT NOT NULL, asset TEXT NOT NULL, bytes INTEGER NOT NULL, "
    "created INTEGER NOT NULL, updated INTEGER NOT NULL, synced INTEGER NULL, deleted INTEGER NULL, value TEXT NULL, "
    "PRIMARY KEY (id));";
const char* kV1Assets =
    "CREATE TABLE moor_assets (id TEXT NOT NULL, name TEXT NOT NULL, creator TEXT NOT NULL, preview TEXT NOT NULL, "
    "original TEXT NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, synced INTEGER NULL, deleted INTEGER "
    "NULL, description TEXT NULL, PRIMARY KEY (id));";
const char* kV1Applications =
    "CREATE TABLE moor_applications (id TEXT NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL, platform TEXT NOT "
    "NULL, PRIMARY KEY (id));";
const char* kV1Sessions =
    "CREATE TABLE moor_sessions (id TEXT NOT NULL, opened INTEGER NOT NULL, closed INTEGER NULL, PRIMARY KEY (id));";

std::string v1Format(const std::string& id, const std::string& generic, const std::string& specific,
                     const std::string& application, const std::string& value) {
  // Fills every column in kV1Formats order, using specific as the extension. value is spliced as
  // raw SQL, so callers pass a quoted literal such as 'print(1)' or NULL.
  return "INSERT INTO moor_formats VALUES ('" + id + "', 'c', '{\"generic\":\"" + generic + "\",\"specific\":\"" +
         specific + "\"}', NULL, 'ORIGINAL', '" + specific + "', '" + application + "', 'a1', 5, 100, 200, NULL, NULL, " +
         value + ");";
}

std::vector<std::string> v1Store(const std::string& extraApplication = "") {
  // A version 1 store has one asset, four applications and two formats. The fourth application's
  // name differs from the third's only in letter case, and the upgrade keeps one row per name. So
  // format f2, stored under app4, ends up under app3 and three applications remain.
  // extraApplication adds one more statement, used for rows some step must refuse.
  std::vector<std::string> s = {kV1Formats, kV1Assets, kV1Applications, kV1Sessions,
                                "INSERT INTO moor_assets VALUES ('a1', 'n', 'c', 'f1', 'f1', 100, 200, NULL, NULL, NULL);",
                                "INSERT INTO moor_applications VALUES ('app1', 'Sublime Text Plugin User', '1', 'Mac OS X');",
                                "INSERT INTO moor_applications VALUES ('app2', 'UE', '1', 'linux');",
                                "INSERT INTO moor_applications VALUES ('app3', 'JetBrains Plugin', '1', 'windows');",
                                "INSERT INTO moor_applications VALUES ('app4', 'Jetbrains Plugin', '1', 'windows');",
                                v1Format("f1", "CODE", "py", "app1", "'print(1)'"),
                                v1Format("f2", "TEXT", "text", "app4", "'hello'")};
  if (!extraApplication.empty()) s.push_back(extraApplication);
  return s;
}

TEST(Upgrade, EntryStepsOfTheStoredVersions) {
  // Several stored versions share a starting step (1 and 2 both start at 3), and a negative
  // version starts at step 0.
  EXPECT_EQ(Upgrade::entryStep(1), 3);
  EXPECT_EQ(Upgrade::entryStep(2), 3);
  EXPECT_EQ(Upgrade::entryStep(4), 4);
  EXPECT_EQ(Upgrade::entryStep(8), 7);
  EXPECT_EQ(Upgrade::entryStep(12), 11);
  EXPECT_EQ(Upgrade::entryStep(30), 30);
  EXPECT_EQ(Upgrade::entryStep(-1), 0);
}

TEST(Upgrade, TheWholeChainFromVersionOne) {
  TestStore s;
  makeStore(s, 1, v1Store());
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  std::string out = ::testing::internal::GetCapturedStdout();
  // The upgrade prints these exact progress lines, including the start and target versions, and
  // the test fixes their wording.
  EXPECT_NE(out.find("migration from:1 to: 31\nflowing in to our second migration:)\n"), std::string::npos);
  EXPECT_NE(out.find("done with our migration."), std::string::npos);
  Connection& c = db.connection();
  EXPECT_EQ(c.userVersion(), 31);
  // Version 31 has 22 tables. The failed-upgrade test expects the 4 tables of version 1 instead.
  EXPECT_EQ(c.select("SELECT name FROM sqlite_master WHERE type = 'table'").size(), 22u);

  // Content moved to files under their current names, the old column gone.
  fs::path formats = s.dir / "Kalvex" / "Formats";
  // Content ends in a gzip file named by the format id with the .trovel extension. The
  // extension-named file step 5 made no longer exists.
  EXPECT_EQ(contentOf(formats / "f1.trovel"), "print(1)");
  EXPECT_EQ(contentOf(formats / "f2.trovel"), "hello");
  EXPECT_FALSE(fs::exists(formats / "f1.py"));
  EXPECT_FALSE(c.select("SELECT * FROM moor_formats").at(0).has("value"));
  EXPECT_EQ(db.getFormat("f1").fragment, "f1");
  EXPECT_EQ(db.getFragment("f2").id, "f2");

  // Metrics, the reclassified code format and its analysis rows.
  EXPECT_EQ(db.allFormatMetrics().size(), 2u);
  // The test classifier records each text it is given. Only the code format's content was
  // classified, not the text format's.
  EXPECT_EQ(s.classifier->texts, std::vector<std::string>{"print(1)"});
  MoorFormat f1 = db.getFormat("f1");
  ASSERT_TRUE(f1.analysis);
  MoorAnalysis analysis = db.getAnalysis(*f1.analysis);
  EXPECT_EQ(analysis.format, "f1");
  MoorCodeAnalysis code = db.getCodeAnalysis(*analysis.code);
  EXPECT_EQ(code.language, "Python");
  // The prediction here is the fixed result of the test classifier, keyed by short language ids.
  EXPECT_EQ(StringNumMapConverter::mapToSql(*code.prediction), R"({"py":0.75,"js":0.25})");
  EXPECT_FALSE(db.getFormat("f2").analysis.has_value());

  // Applications: names and platforms, one per name, flags and privacy.
  auto apps = db.allApplications();
  ASSERT_EQ(apps.size(), 3u);
  // Names become uppercase identifiers, and platforms are rewritten too: app2's stored linux reads
  // back as WINDOWS.
  EXPECT_EQ(db.getApplication("app1").name, "SUBLIME");
  EXPECT_EQ(db.getApplication("app2").name, "ULTRA_EDIT");
  EXPECT_EQ(db.getApplication("app2").platform, "WINDOWS");
  EXPECT_EQ(db.getApplication("app3").name, "JETBRAINS");
  EXPECT_EQ(db.getFormat("f2").application, "app3");
  for (const auto& a : apps) {
    EXPECT_FALSE(a.onboarded);
    EXPECT_EQ(a.privacy, core::PrivacyEnum::OPEN);
  }
  fs::path identity = s.dir / "Kalvex" / ".identity";
  // Each application name gets one identity file, which holds the application id, a plus sign and
  // the machine name.
  EXPECT_EQ(readText(identity / ".SUBLIME"), "app1+test-machine");
  EXPECT_EQ(readText(identity / ".JETBRAINS"), "app3+test-machine");
  EXPECT_EQ(readText(identity / ".ULTRA_EDIT"), "app2+test-machine");

  // The asset's preview, mechanism and interaction time.
  MoorAsset a1 = db.getAsset("a1");
  EXPECT_EQ(*a1.preview.base, "f1");
  // The preview is stored as a JSON object holding only base.
  EXPECT_EQ(one(c, "SELECT preview FROM moor_assets"), R"({"base":"f1"})");
  EXPECT_EQ(a1.mechanism, core::MechanismEnum::MANUAL);
  // Older assets have no interaction time, so the upgrade fills it from updated.
  EXPECT_EQ(a1.interacted, a1.updated);
  EXPECT_TRUE(db.allUsers().empty());
}

TEST(Upgrade, AFailedUpgradeLeavesTheStoreAtItsVersionUntouched) {
  TestStore s;
  // Migration 13 has no case for this name and platform pair. The whole upgrade fails, and the
  // error names the start version and the failing step.
  makeStore(s, 1, v1Store("INSERT INTO moor_applications VALUES ('app9', 'VS_CODE', '1', 'MACOS');"));
  ::testing::internal::CaptureStdout();
  std::string error = openError(s);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(error,
            "Upgrading the database from version 1 failed at step 13: ** IMPORT REPORT THIS ** Missed a case in "
            "migration 13 name: VS_CODE platform: MACOS");
  // The failed Database is released before a separate connection inspects the file.
  s.db.reset();
  Connection c(s.storeFile());
  // Nothing was committed: the version, the four tables, the value column and the original
  // application name are all as before.
  EXPECT_EQ(c.userVersion(), 1);
  EXPECT_EQ(c.select("SELECT name FROM sqlite_master WHERE type = 'table'").size(), 4u);
  EXPECT_TRUE(c.select("SELECT * FROM moor_formats").at(0).has("value"));
  EXPECT_EQ(one(c, "SELECT name FROM moor_applications WHERE id = 'app1'"), "Sublime Text Plugin User");
}

TEST(Upgrade, ContentThatCannotBeMovedFailsStepFive) {
  struct Case {
    std::string format, reason;
  };
  // Step 5 cannot move these two: one has NULL content, and one has an id that would lead out of
  // the Formats directory. The error names the reason, and no file appears where ../f3 would
  // resolve.
  for (const auto& c : std::vector<Case>{{v1Format("f3", "CODE", "py", "app1", "NULL"), "without content"},
                                        {v1Format("../f3", "CODE", "py", "app1", "'x'"), "not a plain file name"}}) {
    SCOPED_TRACE(c.reason);
    TestStore s;
    makeStore(s, 1, v1Store(c.format));
    ::testing::internal::CaptureStdout();
    std::string error = openError(s);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(error.find("failed at step 5"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(s.dir / "Kalvex" / "f3.py"));
    s.db.reset();
    EXPECT_EQ(Connection(s.storeFile()).userVersion(), 1);
  }
}

TEST(Upgrade, Migration13RefusesAnUnknownPlatformBeforeWritingAnything) {
  TestStore s;
  // The store starts at 13, so step 13 is the first step to run.
  makeStore(s, 13, currentSchemaWithout({}));
  {
    Connection c(s.storeFile());
    c.execute("INSERT INTO moor_applications (id, name, version, platform) VALUES ('a', 'KALVEX_FOR_X', '1', 'macos');");
    c.execute("INSERT INTO moor_applications (id, name, version, platform) VALUES ('b', 'KALVEX_FOR_X', '1', 'linux');");
  }
  ::testing::internal::CaptureStdout();
  std::string error = openError(s);
  ::testing::internal::GetCapturedStdout();
  // The first row's name and platform pair is known, the second's is not. The step checks every
  // row before writing, so row a keeps its lowercase macos.
  EXPECT_NE(error.find("** Missed a Case Please report this ** name: KALVEX_FOR_X platform: linux"), std::string::npos);
  s.db.reset();
  EXPECT_EQ(one(*std::make_unique<Connection>(s.storeFile()), "SELECT platform FROM moor_applications WHERE id = 'a'"),
            "macos");
}

// This stored analysis has both a language and a non-empty prediction. It is kept without
// classifying again, and only its prediction keys are rewritten into the form pinned below.
TEST(Upgrade, PredictionsAreRekeyedAndUsableAnalysesKept) {
  TestStore s;
  // A version 10 store has none of the analysis tables yet. The analysis lives as JSON text in the
  // format's analysis column.
  makeStore(s, 10, currentSchemaWithout({"moor_analyses", "moor_code_analyses", "moor_image_analyses", "moor_ocr_analyses"}));
  {
    Connection c(s.storeFile());
    std::string analysis =
        R"({"id":"x","format":"y","code":{"type":"CODE","language":"Python","prediction":{"Python":0.9,"Kotlin":0.05,"python":0.05},"id":"c","analysis":"x"}})";
    c.execute(kCodeFormatRow, {std::string("f1"), analysis});
  }
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(s.classifier->texts.empty());  // a usable stored analysis is not classified again
  MoorCodeAnalysis code = db.getCodeAnalysis(*db.getAnalysis(*db.getFormat("f1").analysis).code);
  EXPECT_EQ(StringNumMapConverter::mapToSql(*code.prediction), R"({"py":0.9,"js":0.05})");
  EXPECT_EQ(code.language, "Python");
}

// A code format stored without a language and a prediction to go with it is classified again by
// the upgrade, from its content; one that has both keeps them (rekeyed) and is not classified.
TEST(Upgrade, CodeWithoutALanguageAndAPredictionIsClassifiedAgain) {
  struct Case {
    const char* name;
    std::optional<std::string> analysis;
    bool classified;
    const char* prediction;  // as stored after the upgrade
  };
  const char* fresh = R"({"py":0.75,"js":0.25})";  // the fake classifier's
  for (const Case& c : {
           // Five cases lack a language, a non-empty prediction, the code analysis or any
           // analysis, and so take the classifier's result. Only the last case keeps its stored
           // prediction, rekeyed.
           Case{"empty prediction", R"({"code":{"type":"CODE","language":"Python","prediction":{},"id":"c","analysis":"a"}})", true, fresh},
           Case{"no prediction", R"({"code":{"type":"CODE","language":"Python","id":"c","analysis":"a"}})", true, fresh},
           Case{"no language", R"({"code":{"type":"CODE","prediction":{"Python":0.9},"id":"c","analysis":"a"}})", true, fresh},
           Case{"no code analysis", R"({"id":"x","format":"y"})", true, fresh},
           Case{"no analysis", std::nullopt, true, fresh},
           Case{"language and prediction", R"({"code":{"type":"CODE","language":"Python","prediction":{"Python":0.9},"id":"c","analysis":"a"}})", false, R"({"py":0.9})"}}) {
    SCOPED_TRACE(c.name);
    TestStore s;
    makeStore(s, 10, currentSchemaWithout({"moor_analyses", "moor_code_analyses", "moor_image_analyses", "moor_ocr_analyses"}));
    Connection(s.storeFile()).execute(kCodeFormatRow, {std::string("f1"), c.analysis ? SqlValue(*c.analysis) : SqlValue()});
    // The content sits under the extension-named file an older version used, and any
    // classification reads its text from there.
    writeContent(s.dir / "Kalvex" / "Formats" / "f1.py", "print('again')");
    ::testing::internal::CaptureStdout();
    Database& db = s.open();
    ::testing::internal::GetCapturedStdout();
    // The classifier sees the content only when the case needed classifying.
    EXPECT_EQ(s.classifier->texts, c.classified ? std::vector<std::string>{"print('again')"} : std::vector<std::string>{});
    const MoorFormat f1 = db.getFormat("f1");
    ASSERT_TRUE(f1.analysis);
    const MoorCodeAnalysis code = db.getCodeAnalysis(*db.getAnalysis(*f1.analysis).code);
    EXPECT_EQ(code.language, "Python");
    ASSERT_TRUE(code.prediction);
    EXPECT_EQ(StringNumMapConverter::mapToSql(*code.prediction), c.prediction);
  }
}

// Starting at 24, stored analysis texts become rows in the analysis tables. Text that is not JSON
// is printed as caught and skipped rather than failing the step.
TEST(Upgrade, AnalysisTextsBecomeRowsAndLeftoversAreCleared) {
  TestStore s;
  makeStore(s, 24, currentSchemaWithout({"moor_analyses", "moor_code_analyses", "moor_image_analyses", "moor_ocr_analyses"}));
  auto insert = [&](const std::string& id, const std::string& analysis) {
    Connection c(s.storeFile());
    c.execute(kCodeFormatRow, {id, analysis});
  };
  insert("with-code", R"({"id":"x","format":"y","code":{"type":"CODE","tokenized":["a"],"top5Colors":[1,2],"id":"c","analysis":"x"}})");
  insert("not-json", "{broken");
  insert("no-code", R"({"id":"x","format":"y"})");
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("caught an error {broken"), std::string::npos);

  MoorFormat f = db.getFormat("with-code");
  MoorAnalysis a = db.getAnalysis(*f.analysis);
  // Each new analysis row gets a fresh 36-character id, and its code row points back to it by that
  // id.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.format, "with-code");
  EXPECT_FALSE(a.image.has_value());
  MoorCodeAnalysis code = db.getCodeAnalysis(*a.code);
  EXPECT_EQ(code.analysis, a.id);
  // The tokenized and top5Colors fields of the stored JSON become the code row's fields.
  EXPECT_EQ(code.tokenized, std::vector<std::string>{"a"});
  EXPECT_EQ(code.top5Colors, (std::vector<int64_t>{1, 2}));
  // Formats whose text was not JSON or had no code part get no analysis.
  EXPECT_FALSE(db.getFormat("not-json").analysis.has_value());
  EXPECT_FALSE(db.getFormat("no-code").analysis.has_value());
}

TEST(Upgrade, ContentAndIdentityFilesMoveToTheirCurrentNames) {
  TestStore s;
  makeStore(s, 15, currentSchemaWithout({}));
  {
    Connection c(s.storeFile());
    c.execute("INSERT INTO moor_applications (id, name, version, platform) VALUES ('u', 'UE', '1', 'WINDOWS');");
    c.execute(textFormatRow("f1", "u"));
  }
  fs::path formats = s.dir / "Kalvex" / "Formats";
  writeContent(formats / "f1.text", "old name");
  // Both the older-named file and a stale current-named file exist. The move replaces the stale
  // file with the older-named content.
  writeContent(formats / "f1.trovel", "stale");
  fs::path identity = s.dir / "Kalvex" / ".identity";
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(contentOf(formats / "f1.trovel"), "old name");
  EXPECT_FALSE(fs::exists(formats / "f1.text"));
  // Besides the file moves, the application's name is rewritten from its older form.
  EXPECT_EQ(db.getApplication("u").name, "ULTRA_EDIT");
  // Step 19 wrote the identity file under the name the row had then; step 20 moved it.
  EXPECT_EQ(readText(identity / ".ULTRA_EDIT"), "u+test-machine");
  EXPECT_FALSE(fs::exists(identity / ".UE"));
}

// Step 17 renames the browser extensions and the editor of an older store, each to the name of
// its own kind: a Chrome MV3 extension stays an MV3 one.
TEST(Upgrade, ApplicationsNamedBeforeVersion17KeepTheirKindUnderTheirCurrentNames) {
  TestStore s;
  makeStore(s, 15, currentSchemaWithout({}));
  {
    Connection c(s.storeFile());
    for (const char* row : {"('mv2', 'CHROME_EXTENSION_MV2', '1', 'WEB')", "('mv3', 'CHROME_EXTENSION_MV3', '1', 'WEB')",
                            "('code', 'VSCODE', '1', 'LINUX')"}) {
      c.execute(std::string("INSERT INTO moor_applications (id, name, version, platform) VALUES ") + row + ";");
    }
  }
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  // Each extension keeps its own kind under the new name, and each renamed application gets its
  // identity file under that name.
  EXPECT_EQ(db.getApplication("mv2").name, "GOOGLE_CHROME_EXTENSION_MV2");
  EXPECT_EQ(db.getApplication("mv3").name, "GOOGLE_CHROME_EXTENSION_MV3");
  EXPECT_EQ(db.getApplication("code").name, "VS_CODE");
  const fs::path identity = s.dir / "Kalvex" / ".identity";
  EXPECT_EQ(readText(identity / ".GOOGLE_CHROME_EXTENSION_MV3"), "mv3+test-machine");
  EXPECT_EQ(readText(identity / ".GOOGLE_CHROME_EXTENSION_MV2"), "mv2+test-machine");
}

// A full disk at the upgrade's commit: the store stays at its version and the content files keep
// the names it knows them by; once there is space the upgrade goes through.
TEST(Upgrade, AFullDiskAtTheCommitKeepsTheOldVersionAndItsFiles) {
  TestStore s;
  makeStore(s, 15, currentSchemaWithout({}));
  {
    Connection c(s.storeFile());
    // The store is in write-ahead-log mode already, so that nothing is written before the commit.
    c.select("PRAGMA journal_mode=WAL;");
    c.execute(textFormatRow("f1", "u"));
  }
  const fs::path formats = s.dir / "Kalvex" / "Formats";
  writeContent(formats / "f1.text", "the snippet");
  {
    // While disk is alive, writes are refused as if the disk were full, so the open fails at the
    // commit.
    kalvex::testing::FailingDisk disk;
    disk.refuse(kalvex::testing::FailingDisk::Refusal::kNoSpace);
    ::testing::internal::CaptureStdout();
    const std::string error = openError(s);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(error.find("The disk is full"), std::string::npos) << error;
    s.db.reset();
  }
  EXPECT_EQ(Connection(s.storeFile()).userVersion(), 15);
  // The content keeps its older name, which the stored version 15 still expects.
  EXPECT_EQ(contentOf(formats / "f1.text"), "the snippet");

  ::testing::internal::CaptureStdout();
  // disk has gone out of scope, so the same store now upgrades fully and the content moves to its
  // current name.
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(db.connection().userVersion(), 31);
  EXPECT_EQ(contentOf(formats / "f1.trovel"), "the snippet");
  EXPECT_FALSE(fs::exists(formats / "f1.text"));
}

TEST(Upgrade, AnUnsafeApplicationNameStopsTheUpgradeBeforeItsFileIsWritten) {
  TestStore s;
  makeStore(s, 15, currentSchemaWithout({}));
  {
    Connection c(s.storeFile());
    // The name holds path separators, and step 19 names an identity file after the application
    // name. The step must refuse it before writing anything.
    c.execute("INSERT INTO moor_applications (id, name, version, platform) VALUES ('x', '../../evil', '1', 'WINDOWS');");
    c.execute(textFormatRow("f1", "x"));
  }
  writeContent(s.dir / "Kalvex" / "Formats" / "f1.text", "kept");
  ::testing::internal::CaptureStdout();
  std::string error = openError(s);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(error.find("failed at step 19"), std::string::npos) << error;
  // Neither place the name could resolve to was written.
  EXPECT_FALSE(fs::exists(s.dir / "evil"));
  EXPECT_FALSE(fs::exists(s.dir / "Kalvex" / "evil"));
  // The file step 15 copied stays under its old name too, since the upgrade did not commit.
  EXPECT_EQ(contentOf(s.dir / "Kalvex" / "Formats" / "f1.text"), "kept");
  s.db.reset();
  // The version stays at 15, so a later open runs the chain again from there.
  EXPECT_EQ(Connection(s.storeFile()).userVersion(), 15);
}

TEST(Upgrade, ColumnsThatAlreadyExistAreLeftAlone) {
  TestStore s;
  // An interrupted earlier upgrade already added onboarded; the whole chain from 9 still runs.
  makeStore(s, 9, currentSchemaWithout({"moor_analyses", "moor_code_analyses", "moor_image_analyses", "moor_ocr_analyses"}));
  {
    Connection c(s.storeFile());
    // Stored onboarded and privacy values are not kept: the upgrade resets them to false and OPEN.
    // The doubled quote in the asset row is SQL escaping and reads back as it's.
    c.execute("INSERT INTO moor_applications (id, name, version, platform, onboarded, privacy) VALUES ('a', 'JETBRAINS', '1', 'MACOS', 1, '\"CLOSED\"');");
    c.execute(
        "INSERT INTO moor_assets (id, name, creator, preview, original, created, updated, mechanism) VALUES ('a1', 'n', "
        "'c', '{\"base\":\"it''s\"}', 'f', 5, 6, '\"AUTOMATIC\"');");
  }
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(db.connection().userVersion(), 31);
  MoorApplication a = db.getApplication("a");
  EXPECT_FALSE(a.onboarded);
  EXPECT_EQ(a.privacy, core::PrivacyEnum::OPEN);
  MoorAsset asset = db.getAsset("a1");
  EXPECT_EQ(*asset.preview.base, "it's");
  EXPECT_EQ(asset.mechanism, core::MechanismEnum::MANUAL);
  // The stored updated value 6 gives an interacted time of 6,000,000 microseconds.
  EXPECT_EQ(asset.interacted, DateTime::fromMicros(6'000'000, false));
}

TEST(Upgrade, DataThatCannotBeReadFailsItsStep) {
  const std::string code = R"({"generic":"CODE","specific":"py"})";
  struct Case {
    int version;
    std::string classification;
    std::optional<std::string> analysis;
    std::optional<std::string> content;  // the format's content file
    int step;
  };
  // Each case starts at the version whose own step must fail: an unknown specific classification
  // at 7, a code analysis without its type at 10, and at 11 first a missing content file and then
  // content bytes the step cannot read.
  for (const auto& c : std::vector<Case>{
           {7, R"({"generic":"CODE","specific":"klingon"})", std::nullopt, "x", 7},
           {10, code, R"({"code":{"language":"Python","id":"c","analysis":"a"}})", "x", 10},
           {11, code, std::nullopt, std::nullopt, 11},
           {11, code, std::nullopt, std::string("\xff\xfe"), 11}}) {
    SCOPED_TRACE(c.step);
    TestStore s;
    makeStore(s, c.version, currentSchemaWithout({"moor_analyses", "moor_code_analyses", "moor_image_analyses",
                                                   "moor_ocr_analyses", "moor_format_metrics"}));
    {
      Connection db(s.storeFile());
      db.execute(
          "INSERT INTO moor_formats (id, creator, classification, role, ext, application, asset, bytes, created, "
          "updated, analysis) VALUES ('f1', 'c', ?, 'ORIGINAL', 'py', 'app', 'a1', 1, 1, 1, ?);",
          {c.classification, c.analysis ? SqlValue(*c.analysis) : SqlValue()});
    }
    if (c.content) writeContent(s.dir / "Kalvex" / "Formats" / "f1.py", *c.content);
    ::testing::internal::CaptureStdout();
    std::string error = openError(s);
    ::testing::internal::GetCapturedStdout();
    // The colon after the number stops "step 1" from matching inside "step 10" or "step 11".
    EXPECT_NE(error.find("failed at step " + std::to_string(c.step) + ":"), std::string::npos) << error;
    s.db.reset();
    // Each failure leaves the stored version where the case started.
    EXPECT_EQ(Connection(s.storeFile()).userVersion(), c.version);
  }
}

TEST(Upgrade, MetricsGroupFormatsByClassification) {
  TestStore s;
  makeStore(s, 7, currentSchemaWithout({"moor_format_metrics", "moor_analyses", "moor_code_analyses",
                                        "moor_image_analyses", "moor_ocr_analyses"}));
  {
    Connection c(s.storeFile());
    for (auto [id, generic, specific] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"p1", "CODE", "py"}, {"t1", "TEXT", "text"}, {"p2", "CODE", "py"}, {"p3", "CODE", "py"},
             // Each shares one half of its classification with a group above: still a group of its own.
             {"j1", "CODE", "js"}, {"x1", "TEXT", "py"}}) {
      c.execute(
          "INSERT INTO moor_formats (id, creator, classification, role, ext, application, asset, bytes, created, "
          "updated) VALUES (?, 'c', ?, 'ORIGINAL', ?, 'app', 'a1', 1, 1, 1);",
          {id, "{\"generic\":\"" + generic + "\",\"specific\":\"" + specific + "\"}", specific});
      writeContent(s.dir / "Kalvex" / "Formats" / (id + "." + specific), "x = 1");
    }
  }
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  std::map<std::string, std::vector<std::string>> groups;
  // Groups are keyed by the full generic and specific pair, so CODE/js and TEXT/py stay apart from
  // CODE/py and TEXT/text.
  for (const auto& m : db.allFormatMetrics()) groups[m.generic + "/" + m.specific] = m.identifiers;
  const std::map<std::string, std::vector<std::string>> expected{
      {"CODE/py", {"p1", "p2", "p3"}}, {"TEXT/text", {"t1"}}, {"CODE/js", {"j1"}}, {"TEXT/py", {"x1"}}};
  EXPECT_EQ(groups, expected);
  // The first metric row is the CODE/py group, whose formats were inserted first, with its
  // identifiers in insertion order.
  EXPECT_EQ(db.allFormatMetrics().front().identifiers, (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(s.classifier->texts.size(), 4u);  // the four code formats had no analysis
  // The classifier is started once for all four code formats, not once per format.
  EXPECT_EQ(s.classifier->boots, 1);
}

// A new store, the same store opened again, and a store upgraded from version 1 all carry the
// lookup indexes on exactly their columns, the lookups use them, and the tables' own
// definitions and the version stay as they were.
TEST(LookupIndexes, NewReopenedAndUpgradedStoresHaveThemAndTheLookupsUseThem) {
  // For each lookup index, check confirms several things: it exists on its table with exactly its
  // columns in order, and no table's own sql mentions an index. It also confirms the query plan
  // for an equality test on every indexed column, plus the index's where clause, names that index.
  auto check = [](Connection& c) {
    EXPECT_EQ(c.userVersion(), 31);
    for (const auto& r : c.select("SELECT name, sql FROM sqlite_master WHERE type = 'table'")) {
      EXPECT_EQ(r.text("sql")->find("INDEX"), std::string::npos) << *r.text("name");
    }
    for (const auto& index : lookupIndexes()) {
      SCOPED_TRACE(index.name);
      EXPECT_EQ(one(c, "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = '" + index.name + "'"),
                std::string(index.table));
      std::vector<std::string> columns, tests;
      for (const auto& r : c.select("PRAGMA index_info(" + index.name + ")")) columns.push_back(*r.text("name"));
      for (auto column : index.columns) tests.push_back(std::string(column) + " = ?");
      EXPECT_EQ(columns, std::vector<std::string>(index.columns.begin(), index.columns.end()));
      std::string plan;
      // The tests are joined with AND, so columns a and b give "a = ? AND b = ?", each bound to
      // the string "x".
      std::string where = tests[0];
      for (size_t i = 1; i < tests.size(); ++i) where += " AND " + tests[i];
      // A partial index's own condition is added so the planner may choose it.
      if (!index.where.empty()) where += " AND " + std::string(index.where);
      for (const auto& r : c.select("EXPLAIN QUERY PLAN SELECT * FROM " + std::string(index.table) + " WHERE " + where,
                                    std::vector<SqlValue>(tests.size(), SqlValue(std::string("x"))))) {
        plan += r.text("detail").value_or("");
      }
      EXPECT_NE(plan.find("USING INDEX " + index.name), std::string::npos) << plan;
    }
  };
  {
    TestStore s;
    s.open();
    check(s.db->connection());
    std::vector<std::string> tables;
    for (const auto& r : s.db->connection().select("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
      tables.push_back(*r.text("sql"));
    }
    std::vector<std::string> pinned = schemaStatements();
    // Drops each statement's trailing semicolon and turns CREATE TABLE IF NOT EXISTS into CREATE
    // TABLE. That is the form sqlite_master keeps, so the comparison depends on every statement
    // starting with that prefix.
    for (auto& sql : pinned) sql = sql.substr(0, sql.size() - 1).replace(0, std::string("CREATE TABLE IF NOT EXISTS").size(), "CREATE TABLE");
    EXPECT_EQ(tables, pinned);
    s.db.reset();
    check(s.open().connection());  // the second open finds them and adds nothing
    // Automatic primary-key indexes have NULL sql, so this count covers only the indexes created
    // by statement. It must equal the number of lookup indexes, so the second open added no
    // duplicates.
    EXPECT_EQ(s.db->connection().select("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").size(),
              lookupIndexes().size());
  }
  TestStore s;
  makeStore(s, 1, v1Store());
  ::testing::internal::CaptureStdout();
  Database& db = s.open();
  ::testing::internal::GetCapturedStdout();
  check(db.connection());
  // In the upgraded store the lookup by asset finds both of a1's formats.
  EXPECT_EQ(db.getAssetFormats("a1").size(), 2u);
}

}  // namespace
}  // namespace kalvex::database

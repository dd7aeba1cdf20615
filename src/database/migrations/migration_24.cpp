/*
 * Moves the analyses stored as JSON text in formats into analysis and code-analysis rows linked by
 * fresh ids, and points each format's column at its new analysis row. All stored text is parsed
 * before the tables are created and the format table rebuilt. One transaction then inserts the
 * rows and updates or clears each format's column.
 */
#include "database/migrations/migration_24.h"

#include <vector>

#include "common/console_line.h"
#include "core/model/analysis.h"

namespace kalvex::database {

namespace {

struct Change {
  std::string format;
  std::string analysisId;
  std::string codeAnalysisId;
  core::Analysis analysis;
};

}  // namespace

void Migration24::run() {
  std::vector<Change> changes;
  // Formats whose stored text gives no analysis row; their column is cleared below, since
  // readers take any value there for the id of an analysis row.
  std::vector<std::string> cleared;
  for (const auto& row : m_.sql().select("SELECT * FROM moor_formats")) {
    auto id = row.text("id"), stored = row.text("analysis");
    if (!id || !stored) continue;
    // Two ids are drawn for every row with stored text, even one that is later cleared.
    std::string a = m_.newUuid();
    std::string c = m_.newUuid();
    Json j;
    // A parse failure leaves j default-constructed and falls to the object check below.
    try {
      j = parseJson(*stored);
    } catch (const std::exception&) {
    }
    if (!j.is_object()) {
      printLine("caught an error " + *stored);
      cleared.push_back(*id);
      continue;
    }
    // The ids are written into the JSON so the decoded record carries them. Analysis a belongs to
    // this format, and code analysis c belongs to a.
    j["id"] = a;
    j["format"] = *id;
    if (auto code = j.find("code"); code != j.end() && code->is_object()) {
      (*code)["id"] = c;
      (*code)["analysis"] = a;
    }
    core::Analysis analysis = record::fromJson<core::Analysis>(j);
    // Text without a code analysis gives no row, so the column is cleared.
    if (!analysis.code) {
      cleared.push_back(*id);
      continue;
    }
    changes.push_back(Change{*id, a, c, std::move(analysis)});
  }

  m_.schema.createTable<MoorAnalysis>();
  m_.schema.createTable<MoorCodeAnalysis>();
  m_.schema.rebuild<MoorFormat>();

  m_.db.transaction([&] {
    for (const auto& change : changes) {
      const core::CodeAnalysis& code = *change.analysis.code;
      m_.db.createAnalysis(MoorAnalysis{change.analysisId, change.codeAnalysisId, std::nullopt, change.format});
      m_.db.createCodeAnalysis(MoorCodeAnalysis{
          .id = change.codeAnalysisId,
          .analysis = change.analysisId,
          .tokenized = code.tokenized,
          .language = code.language,
          .type = *code.type,
          .prediction = code.prediction,
          .similarity = code.similarity,
          .top5Colors = code.top5Colors,
          .top5Sorted = code.top5Sorted,
      });
      MoorFormat format = m_.db.getFormat(change.format);
      format.analysis = change.analysisId;
      m_.db.updateFormat(format);
    }
    // Cleared through raw SQL, after the rebuild, so no stale value is left for readers to take as
    // a row id.
    for (const auto& id : cleared) {
      m_.sql().execute("UPDATE moor_formats SET analysis = NULL WHERE id = ?;", {id});
    }
  });
}

}  // namespace kalvex::database

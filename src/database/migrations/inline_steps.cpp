/*
 * Upgrade steps that convert format data in place: content moves into gzip files, format-metric
 * groups are built, prediction maps are rekeyed, and code formats are classified again. Each step
 * first reads every format row through raw SQL. It then changes the schema or writes through the
 * typed store inside a transaction. Changed analyses are collected by format id with remember and
 * written back together by writeAnalyses. reclassifyCode reads content from the same "<id>.<ext>"
 * paths that moveContentIntoFiles writes, so those files must already exist when it runs.
 */
#include "database/migrations/inline_steps.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/console_line.h"
#include "core/model/classification.h"
#include "core/model/format_metric.h"
#include "database/content_files.h"
#include "database/language_ext.h"

namespace kalvex::database {

namespace {

using core::ClassificationGenericEnum;

// Raw rows, so a step can read columns the typed format record may not declare, such as value
// before the rebuild drops it.
std::vector<RawRow> allFormats(MigrationContext& m) { return m.sql().select("SELECT * FROM moor_formats"); }

// "{id: f1, value: x}", the row's column map as one line.
std::string rowLine(const RawRow& row) {
  std::string out = "{";
  for (const auto& [name, value] : row.cells()) {
    // A separator goes in only after the first cell, because out starts as the single character
    // "{".
    if (out.size() > 1) out += ", ";
    // A NULL cell prints as the word null, not as empty text.
    out += name + ": " + (isNull(value) ? std::string("null") : sqlText(value));
  }
  return out + "}";
}

// "<D>/Kalvex/Formats/<id>.<ext>", "null" standing in for a missing extension.
std::string oldContentFile(MigrationContext& m, const std::string& id, const std::optional<std::string>& ext) {
  // A missing extension becomes the text "null": id f1 without ext gives "f1.null". The joined
  // name goes through safeFileSegment and is appended to the formats directory, which already ends
  // in "/".
  std::string name = id + "." + ext.value_or("null");
  return m.formatsDirectory() + std::string(safeFileSegment(name, "the content file name"));
}

core::Classification readClassification(const std::string& text) {
  return record::ValueCodec<core::Classification>::read(parseJson(text), "classification");
}

// Walks the bytes one encoded character at a time. A lead byte below 0x80 stands alone. Lead bytes
// of the forms 110xxxxx, 1110xxxx and 11110xxx take 1, 2 or 3 continuation bytes, and any other
// lead byte fails, a stray continuation byte included.
bool isValidUtf8(const Bytes& b) {
  // The smallest code point each continuation count may encode; a smaller one is an overlong form.
  // For example, C0 80 decodes to 0 with n = 1, which is below 0x80, so it is refused.
  static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  size_t i = 0;
  while (i < b.size()) {
    uint8_t c = b[i];
    size_t n = 0;
    uint32_t cp = c;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) {
        n = 1, cp = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        n = 2, cp = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        n = 3, cp = c & 0x07;
      } else {
        return false;
      }
      // A sequence whose continuation bytes would run past the end fails.
      if (i + n >= b.size()) return false;
      for (size_t k = 1; k <= n; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) return false;
        // Six bits are added per continuation byte. For E2 82 AC: cp starts at 0x2, becomes 0x82,
        // then 0x20AC.
        cp = (cp << 6) | (b[i + k] & 0x3F);
      }
      // Code points beyond 0x10FFFF and the surrogate range D800 to DFFF are refused.
      if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    // Skips the lead byte and its n continuation bytes.
    i += n + 1;
  }
  return true;
}

// Writes each remembered analysis back as the JSON text of its format's analysis column.
void writeAnalyses(MigrationContext& m, const std::vector<std::pair<std::string, core::Analysis>>& analyses) {
  // Each format is read back through the typed store, only its analysis column is replaced, and
  // the row is updated, all in one transaction.
  m.db.transaction([&] {
    for (const auto& [id, analysis] : analyses) {
      MoorFormat row = m.db.getFormat(id);
      row.analysis = dumpJson(record::toJson(analysis));
      m.db.updateFormat(row);
    }
  });
}

// An id already in the list has its analysis replaced, otherwise the pair is appended. Each format
// is therefore written once, with its last analysis, and the search is linear.
void remember(std::vector<std::pair<std::string, core::Analysis>>& list, const std::string& id, core::Analysis a) {
  for (auto& entry : list) {
    if (entry.first == id) {
      entry.second = std::move(a);
      return;
    }
  }
  list.emplace_back(id, std::move(a));
}

}  // namespace

// Identifier fields are set to empty strings at the top level and, when code is an object, inside
// it. The decoded record's ids are therefore empty whatever the stored text held. Text that is not
// a JSON object throws TypeError.
core::Analysis readStoredAnalysis(const std::string& text) {
  Json j = parseJson(text);
  if (!j.is_object()) throw TypeError("The stored analysis is not a JSON object");
  j["id"] = "";
  j["format"] = "";
  if (auto code = j.find("code"); code != j.end() && code->is_object()) {
    (*code)["id"] = "";
    (*code)["analysis"] = "";
  }
  return record::fromJson<core::Analysis>(j);
}

// Every file is written before the schema changes. A row without value or id throws before the
// schema is touched, although files of earlier rows may already exist.
void moveContentIntoFiles(MigrationContext& m) {
  auto rows = allFormats(m);
  // The content is written to its files before the rebuild below drops the column.
  for (const auto& row : rows) {
    printLine(rowLine(row));
    auto value = row.text("value");
    auto id = row.text("id");
    if (!value || !id) throw std::runtime_error("A format without content or identifier: " + rowLine(row));
    Bytes compressed = gzipCompress(bytesOf(*value));
    writeWholeFile(oldContentFile(m, *id, row.text("ext")), compressed);
  }
  // New tables and format columns first, then the rebuild that drops the content column.
  m.schema.createTable<MoorFragment>();
  m.schema.createTable<MoorFile>();
  for (auto column : {"cloud", "fragment", "file", "analysis"}) m.schema.addColumn<MoorFormat>(column);
  m.schema.rebuild<MoorFormat>();
  // Each former format gets a fragment row with its own id, and its fragment column points at that
  // row.
  m.db.transaction([&] {
    for (const auto& row : rows) {
      // The first loop threw on any row without an id, so this dereference always has a value.
      std::string id = *row.text("id");
      MoorFormat format = m.db.getFormat(id);
      format.fragment = id;
      m.db.updateFormat(format);
      m.db.createFragment(MoorFragment{id});
    }
  });
}

// Groups formats by their (generic, specific) wire pair with a linear search. Rows without a
// classification are skipped, and a missing id is listed as "null". Two formats f1 and f2 with the
// same pair give one group {f1, f2}, and a repeated f1 adds nothing.
void fillFormatMetrics(MigrationContext& m) {
  m.schema.createTable<MoorFormatMetric>();
  std::vector<MoorFormatMetric> groups;
  for (const auto& row : allFormats(m)) {
    auto classification = row.text("classification");
    if (!classification) continue;
    core::Classification c = readClassification(*classification);
    std::string generic(record::wireOf(*c.generic));
    std::string specific(record::wireOf(*c.specific));
    std::string id = row.text("id").value_or("null");
    MoorFormatMetric* group = nullptr;
    for (auto& g : groups) {
      if (g.generic == generic && g.specific == specific) group = &g;
    }
    if (!group) {
      groups.push_back(MoorFormatMetric{"", generic, specific, {id}});
    } else if (std::find(group->identifiers.begin(), group->identifiers.end(), id) == group->identifiers.end()) {
      group->identifiers.push_back(id);
    }
  }
  m.db.transaction([&] {
    for (auto& g : groups) {
      // Group ids are drawn only at insertion, from the context's newUuid.
      g.id = m.newUuid();
      m.db.createFormatMetric(g);
    }
  });
}

// Each prediction key, a language display name, is replaced by its extension string through
// convertStringToExt. "Python" becomes "py", and names outside the storage table become "js".
void rekeyPredictions(MigrationContext& m) {
  std::vector<std::pair<std::string, core::Analysis>> changed;
  for (const auto& row : allFormats(m)) {
    auto id = row.text("id");
    auto stored = row.text("analysis");
    if (!id || !stored) continue;
    core::Analysis analysis = readStoredAnalysis(*stored);
    // Formats without a code analysis are not rewritten.
    if (!analysis.code) continue;
    record::OrderedMap<record::Number> byExt;
    if (analysis.code->prediction) {
      for (const auto& [name, value] : *analysis.code->prediction) {
        byExt.set(std::string(storage::convertStringToExt(name)), value);
      }
    }
    // A code analysis without a prediction gets an empty map.
    analysis.code->prediction = std::move(byExt);
    remember(changed, *id, std::move(analysis));
  }
  writeAnalyses(m, changed);
}

// Only CODE formats whose stored analysis lacks a language or a non-empty prediction are
// classified again. Their content is read from the old gzip file and checked as UTF-8. The fresh
// analysis replaces the old one entirely, with blank ids.
void reclassifyCode(MigrationContext& m) {
  auto rows = allFormats(m);
  auto classifier = m.db.classifier();
  // Booted once before the loop, so every classifyLanguage call below finds it ready.
  if (classifier) classifier->waitUntilBooted();
  std::vector<std::pair<std::string, core::Analysis>> changed;
  for (const auto& row : rows) {
    auto id = row.text("id");
    auto classification = row.text("classification");
    if (!id || !classification) continue;
    if (*readClassification(*classification).generic != ClassificationGenericEnum::CODE) continue;
    if (auto stored = row.text("analysis")) {
      core::Analysis old = readStoredAnalysis(*stored);
      // A usable analysis keeps the format out of the changed list.
      if (old.code && old.code->language && old.code->prediction && !old.code->prediction->empty()) continue;
    }
    // Thrown only when a format actually needs classifying, so a store with nothing to redo
    // upgrades without a classifier.
    if (!classifier) throw std::runtime_error("Stored code needs the classifier, which this store was opened without");
    Bytes text = gzipDecompress(readWholeFile(oldContentFile(m, *id, row.text("ext"))));
    // Content that is not valid UTF-8 stops the upgrade instead of being classified.
    if (!isValidUtf8(text)) throw FormatError("The content of format " + *id + " is not UTF-8 text");
    LanguageGuess guess = classifier->classifyLanguage(std::string(text.begin(), text.end()));
    core::CodeAnalysis code;
    code.id = "";
    code.analysis = "";
    code.type = ClassificationGenericEnum::CODE;
    code.language = guess.language;
    code.prediction = guess.distribution;
    core::Analysis fresh;
    fresh.id = "";
    fresh.format = "";
    fresh.code = std::move(code);
    remember(changed, *id, std::move(fresh));
  }
  writeAnalyses(m, changed);
}

}  // namespace kalvex::database

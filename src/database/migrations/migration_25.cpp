/*
 * Rewrites asset previews stored as bare text into the JSON of a flattened preview whose base is
 * that text. A preview containing "{" is taken as already JSON and left alone, so "f1" is
 * rewritten but a JSON object is kept.
 */
#include "database/migrations/migration_25.h"

#include <vector>

#include "core/model/flattened_preview.h"

namespace kalvex::database {

namespace {

struct Change {
  std::string asset;
  core::FlattenedPreview preview;
};

}  // namespace

void Migration25::run() {
  std::vector<Change> changes;
  for (const auto& row : m_.sql().select("SELECT * FROM moor_assets")) {
    auto id = row.text("id"), preview = row.text("preview");
    // Checked first, so already-converted previews are skipped before the id is looked at.
    if (preview && preview->find('{') != std::string::npos) continue;
    if (!id || !preview) continue;
    core::FlattenedPreview p;
    p.base = *preview;
    changes.push_back(Change{*id, std::move(p)});
  }
  m_.db.transaction([&] {
    for (const auto& c : changes) {
      m_.sql().execute("UPDATE moor_assets SET preview = ? WHERE id = ?;", {dumpJson(record::toJson(c.preview)), c.asset});
    }
  });
}

}  // namespace kalvex::database

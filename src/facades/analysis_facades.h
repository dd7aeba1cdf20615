// The analysis facades: an analysis with its code analysis and image analysis, and an image
// analysis with its OCR result (which names two text formats). Creations insert the child row
// before they link the parent; deletions delete the child before they unlink the parent.
#pragma once

#include <string>
#include <string_view>

#include "core/model/analysis.h"
#include "core/model/code_analysis.h"
#include "core/model/image_analysis.h"
#include "core/model/ocr_analysis.h"
#include "database/database.h"

namespace kalvex::storage {

// staticCreate writes the rows and answers the record packaged from them; storeNew only writes
// them, for a caller that packages the whole asset afterwards (a creation).
struct AnalysesDatabaseFacade {
  static core::Analysis staticCreate(const core::Analysis& analysis, database::Database& db, std::string_view mode);
  static database::MoorAnalysis storeNew(const core::Analysis& analysis, database::Database& db, std::string_view mode);
  static bool staticDelete(const std::string& id, database::Database& db, std::string_view mode);
};

struct CodeAnalysesDatabaseFacade {
  static core::CodeAnalysis staticCreate(const core::CodeAnalysis& code, database::Database& db, std::string_view mode);
  static void storeNew(const core::CodeAnalysis& code, database::Database& db, std::string_view mode);
};

class ImageAnalysesDatabaseFacade {
 public:
  ImageAnalysesDatabaseFacade(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}
  static core::ImageAnalysis staticCreate(database::Database& db, const core::ImageAnalysis& image, std::string_view mode);
  // Also deletes the OCR result with its two formats, and waits for that: a failure of it is
  // logged and does not change the answer, which is whether the image row was deleted.
  static bool staticDelete(database::Database& db, const std::string& id, std::string_view mode);
  core::ImageAnalysis create(const core::ImageAnalysis& image) { return staticCreate(db_, image, mode_); }

 private:
  database::Database& db_;
  std::string mode_;
};

struct OcrAnalysesDatabaseFacade {
  static core::OCRAnalysis staticCreate(database::Database& db, const core::OCRAnalysis& ocr, std::string_view mode);
  static bool staticDelete(database::Database& db, const std::string& id, std::string_view mode);
};

// Relinks an analysis row to its code and image analyses (the format update uses it).
struct AnalysisDatabaseFacade {
  static core::Analysis staticUpdate(const core::Analysis& analysis, database::Database& db, std::string_view mode);
};

// Empties one nullable column of a stored row: a copy cannot clear a column, so the row goes
// through its JSON map with that key set to null.
template <class Row>
void clearColumn(database::Database& db, const Row& row, const char* key) {
  Json map = database::rowToJson(row);
  map[key] = nullptr;
  db.replace(database::rowFromJson<Row>(map));
}

}  // namespace kalvex::storage

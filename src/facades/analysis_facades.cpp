/*
 * Writes and deletes an analysis and its linked rows: a code analysis, an image analysis, and that
 * image's OCR result with its two formats. Each create inserts its own row with the links it
 * already knows, then points its parent at itself; an analysis or image create skips a child
 * already stored. Deletions remove the row first, then follow its links in steps whose failures
 * are mostly passed over or logged, and answer whether that row was deleted. staticCreate packages
 * the stored row into a record; storeNew leaves that to its caller.
 */
#include "facades/analysis_facades.h"

#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/package/package.h"

namespace kalvex::storage {

using database::MoorAnalysis;
using database::MoorCodeAnalysis;
using database::MoorImageAnalysis;
using database::MoorOcrAnalysis;

namespace {

// True when at least one row of that table has the given id; used to skip inserting a child that
// is already stored.
template <class Row>
bool exists(database::Database& db, const std::string& id) {
  return !db.where<Row>({{"id", id}}).empty();
}

// Runs a step whose failure the cascade passes over; a store that cannot be read or written
// fails the cascade.
template <class F>
void ignoringFailure(F&& step) {
  try {
    step();
  } catch (const std::exception&) {
    rethrowIfAnswered();
  }
}

}  // namespace

core::Analysis AnalysesDatabaseFacade::staticCreate(const core::Analysis& analysis, database::Database& db,
                                                    std::string_view mode) {
  // Stores through storeNew, then packages the analysis row it read back, so both entry points
  // share one insertion path.
  return Package::analysis(storeNew(analysis, db, mode), db, mode);
}

MoorAnalysis AnalysesDatabaseFacade::storeNew(const core::Analysis& analysis, database::Database& db,
                                              std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. AnalysesDatabaseFacade(create)");
  return wrapFailure("Error creating Analysis. AnalysesDatabaseFacade: ", [&] {
    MoorAnalysis inserted{.id = *analysis.id, .format = *analysis.format};
    // Setting the code link here, before the code analysis is inserted, is why insertCodeAnalysis
    // later finds the parent already naming it and skips its update.
    if (analysis.code) inserted.code = *analysis.code->id;
    db.createAnalysis(inserted);
    // A code or image analysis whose id is already stored is not inserted again; for example, an
    // analysis whose code id already has a row writes only its own row and the format link.
    if (analysis.code && !exists<MoorCodeAnalysis>(db, *analysis.code->id)) {
      CodeAnalysesDatabaseFacade::storeNew(*analysis.code, db, mode);
    }
    if (analysis.image && !exists<MoorImageAnalysis>(db, *analysis.image->id)) {
      ImageAnalysesDatabaseFacade::staticCreate(db, *analysis.image, mode);
    }
    // The format's back link is best effort: a failed read or update of the format does not fail
    // the creation.
    ignoringFailure([&] {
      auto format = db.getFormat(*analysis.format);
      if (format.analysis == *analysis.id) return;  // a new format names its analysis already
      format.analysis = *analysis.id;
      db.updateFormat(format);
    });
    return db.getAnalysis(*analysis.id);
  });
}

namespace {

// The code analysis row, then its analysis linked to it.
void insertCodeAnalysis(const core::CodeAnalysis& code, database::Database& db) {
  // Inserted before the parent is read, so a missing parent analysis is met only after this row
  // exists.
  db.createCodeAnalysis(MoorCodeAnalysis{.id = *code.id,
                                         .analysis = *code.analysis,
                                         .tokenized = code.tokenized,
                                         .language = code.language,
                                         .type = *code.type,
                                         .prediction = code.prediction,
                                         .similarity = code.similarity,
                                         .top5Colors = code.top5Colors,
                                         .top5Sorted = code.top5Sorted});
  wrapFailure(
      "An Error Occurred when creating the CodeAnalysis Object in the Database (this is likely b/c the analysis was "
      "not created yet....) err:",
      [&] {
        auto parent = db.getAnalysis(*code.analysis);
        if (parent.code == *code.id) return;  // created with its analysis, which names it
        parent.code = *code.id;
        db.updateAnalysis(parent);
      });
}

constexpr std::string_view kCodeAnalysisFailure = "Error creating Analysis. CodeAnalysesDatabaseFacade: ";

}  // namespace

core::CodeAnalysis CodeAnalysesDatabaseFacade::staticCreate(const core::CodeAnalysis& code, database::Database& db,
                                                            std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. CodeAnalysesDatabaseFacade(create)");
  return wrapFailure(kCodeAnalysisFailure, [&] {
    insertCodeAnalysis(code, db);
    return Package::codeAnalysis(db.getCodeAnalysis(*code.id), mode);
  });
}

void CodeAnalysesDatabaseFacade::storeNew(const core::CodeAnalysis& code, database::Database& db,
                                          std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. CodeAnalysesDatabaseFacade(create)");
  // Same insertion as staticCreate without reading back or packaging, for callers such as
  // AnalysesDatabaseFacade::storeNew that package the whole analysis later.
  wrapFailure(kCodeAnalysisFailure, [&] { insertCodeAnalysis(code, db); });
}

core::ImageAnalysis ImageAnalysesDatabaseFacade::staticCreate(database::Database& db, const core::ImageAnalysis& image,
                                                              std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. ImageAnalysesDatabaseFacade(create)");
  const MoorImageAnalysis row = wrapFailure("Error creating Analysis. ImageAnalysesDatabaseFacade: ", [&] {
    MoorImageAnalysis inserted{.id = *image.id, .analysis = *image.analysis};
    // As with the code link in AnalysesDatabaseFacade::storeNew, the image row names its OCR
    // result before that result is inserted.
    if (image.ocr) inserted.ocr = *image.ocr->id;
    db.createImageAnalysis(inserted);
    if (image.ocr && !exists<MoorOcrAnalysis>(db, *image.ocr->id)) {
      OcrAnalysesDatabaseFacade::staticCreate(db, *image.ocr, mode);
    }
    wrapFailure(
        "An Error Occurred when creating the ImageAnalysis Object in the Database (this is likely b/c the analysis was "
        "not created yet....) err:",
        [&] {
          // Unlike insertCodeAnalysis, the parent's image link is written even when it already
          // names this image analysis.
          auto parent = db.getAnalysis(*image.analysis);
          parent.image = *image.id;
          db.updateAnalysis(parent);
        });
    return db.getImageAnalysis(*image.id);
  });
  return Package::imageAnalysis(row, db, mode);
}

core::OCRAnalysis OcrAnalysesDatabaseFacade::staticCreate(database::Database& db, const core::OCRAnalysis& ocr,
                                                          std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. OcrAnalysesDatabaseFacade(create)");
  const MoorOcrAnalysis row = wrapFailure("Error creating Analysis. OcrAnalysesDatabaseFacade: ", [&] {
    // Both the raw and hOCR formats must be present: their ids are dereferenced with no check.
    db.createOcrAnalysis(MoorOcrAnalysis{
        .id = *ocr.id, .image = *ocr.image, .raw = *(*ocr.raw)->id, .hocr = *(*ocr.hocr)->id, .version = *ocr.version});
    wrapFailure(
        "An Error Occurred when creating the OcrAnalysis Object in the Database (this is likely b/c the ImageAnalysis "
        "was not created yet....) err:",
        [&] {
          // The parent image analysis must already exist; its OCR link is then overwritten with
          // this result.
          auto parent = db.getImageAnalysis(*ocr.image);
          parent.ocr = *ocr.id;
          db.updateImageAnalysis(parent);
        });
    return db.getOcrAnalysis(*ocr.id);
  });
  return Package::ocrAnalysis(db, row, mode);
}

bool AnalysesDatabaseFacade::staticDelete(const std::string& id, database::Database& db, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. AnalysesDatabaseFacade(delete)");
  // Declared outside the wrapped step so the cascade below can read the deleted row's links.
  MoorAnalysis row;
  const bool deleted = wrapFailure("Analysis Deletion failed. Error: ", [&] {
    row = db.getAnalysis(id);
    return db.deleteAnalysis(row) > 0;
  });
  // Each linked row is removed in its own ignoringFailure step, so a link to a row already gone
  // does not change the answer; the format row itself stays, with only its analysis column
  // emptied.
  if (row.code) ignoringFailure([&] { db.deleteCodeAnalysis(db.getCodeAnalysis(*row.code)); });
  if (row.image) ignoringFailure([&] { ImageAnalysesDatabaseFacade::staticDelete(db, *row.image, mode); });
  ignoringFailure([&] { clearColumn(db, db.getFormat(row.format), "analysis"); });
  return deleted;
}

bool ImageAnalysesDatabaseFacade::staticDelete(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. ImageAnalysesDatabaseFacade(delete)");
  MoorImageAnalysis row;
  const bool deleted = wrapFailure("ImageAnalysis Deletion failed. Error: ", [&] {
    row = db.getImageAnalysis(id);
    return db.deleteImageAnalysis(row) > 0;
  });
  if (row.ocr) {
    // Held in an optional so that a failed read of the OCR row skips its deletion instead of
    // acting on an empty row.
    std::optional<MoorOcrAnalysis> ocr;
    ignoringFailure([&] { ocr = db.getOcrAnalysis(*row.ocr); });
    // Awaited, so the OCR formats are gone when this answers; its failure is logged, never lost.
    if (ocr) {
      try {
        OcrAnalysesDatabaseFacade::staticDelete(db, ocr->id, mode);
      } catch (const std::exception& e) {
        spdlog::error("Deleting the OCR result of image analysis {} failed: {}", id, textForm(e));
      }
    }
  }
  ignoringFailure([&] { clearColumn(db, db.getAnalysis(row.analysis), "image"); });
  return deleted;
}

bool OcrAnalysesDatabaseFacade::staticDelete(database::Database& db, const std::string& id, std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet. OcrAnalysesDatabaseFacade(delete)");
  // The two format deletions are inside the wrapped step, so their failures reach the caller,
  // which for an image deletion is the logging catch above.
  return wrapFailure("OcrAnalysis Deletion failed. Error: ", [&] {
    const MoorOcrAnalysis row = db.getOcrAnalysis(id);
    const bool deleted = db.deleteOcrAnalysis(row) > 0;
    FormatsDatabaseFacade::staticDelete(db, row.raw, mode);
    FormatsDatabaseFacade::staticDelete(db, row.hocr, mode);
    ignoringFailure([&] { clearColumn(db, db.getImageAnalysis(row.image), "ocr"); });
    return deleted;
  });
}

core::Analysis AnalysisDatabaseFacade::staticUpdate(const core::Analysis& analysis, database::Database& db,
                                                    std::string_view mode) {
  requireLocal(mode, "Cloud not implemented yet.");
  auto row = db.getAnalysis(*analysis.id);
  // Only links that are given are rewritten; an absent code or image leaves the stored link as it
  // was, so this never clears one.
  if (analysis.code) row.code = *analysis.code->id;
  if (analysis.image) row.image = *analysis.image->id;
  // No affected rows is only reported on the console; the analysis is still read back and
  // returned.
  if (!db.updateAnalysis(row)) printLine("No rows were affected by this opperation.");
  return Package::analysis(db.getAnalysis(*analysis.id), db, mode);
}

}  // namespace kalvex::storage

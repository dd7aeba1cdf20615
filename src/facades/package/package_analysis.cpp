// Analyses: full (with the code analysis only) and flattened (with the image analysis too).
#include "facades/facade_error.h"
#include "facades/package/package.h"

namespace kalvex::storage {

// Copies the row; absent token, colour and sorted lists become empty lists rather than staying
// absent.
core::CodeAnalysis Package::codeAnalysis(const MoorCodeAnalysis& row, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.codeAnalysis) not implemented");
  core::CodeAnalysis out;
  out.id = row.id;
  out.analysis = row.analysis;
  out.tokenized = row.tokenized.value_or(std::vector<std::string>{});
  out.language = row.language;
  out.type = row.type;
  out.prediction = row.prediction;
  out.similarity = row.similarity;
  out.top5Colors = row.top5Colors.value_or(std::vector<int64_t>{});
  out.top5Sorted = row.top5Sorted.value_or(std::vector<std::string>{});
  return out;
}

// The code analysis row is read only when this row names one; no image analysis is packaged in
// this form.
core::Analysis Package::analysis(const MoorAnalysis& row, Database& db, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.analysis) not implemented");
  core::Analysis out;
  if (row.code) out.code = codeAnalysis(db.getCodeAnalysis(*row.code), mode);
  out.id = row.id;
  out.format = row.format;
  return out;
}

// Unlike the full form, this also reads and packages the image analysis, whose OCR then refers to
// its formats by identifier only.
core::FlattenedAnalysis Package::flattenedAnalysis(const MoorAnalysis& row, Database& db, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.flattenedAnalysis) not implemented");
  core::FlattenedAnalysis out;
  if (row.code) out.code = codeAnalysis(db.getCodeAnalysis(*row.code), mode);
  out.id = row.id;
  out.format = row.format;
  if (row.image) out.image = flattenedImageAnalysis(db.getImageAnalysis(*row.image), db, mode);
  return out;
}

// The OCR analysis, when named, is packaged in full, both of its formats included.
core::ImageAnalysis Package::imageAnalysis(const MoorImageAnalysis& row, Database& db, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.flattenedAnalysis) not implemented");
  core::ImageAnalysis out;
  out.id = row.id;
  out.analysis = row.analysis;
  if (row.ocr) out.ocr = ocrAnalysis(db, db.getOcrAnalysis(*row.ocr), mode);
  return out;
}

core::FlattenedImageAnalysis Package::flattenedImageAnalysis(const MoorImageAnalysis& row, Database& db,
                                                             std::string_view mode) {
  requireLocal(mode, "Cloud (Package.flattenedAnalysis) not implemented");
  core::FlattenedImageAnalysis out;
  out.id = row.id;
  out.analysis = row.analysis;
  if (row.ocr) out.ocr = flattenedOcrAnalysis(db.getOcrAnalysis(*row.ocr), mode);
  return out;
}

// Reads both format rows and packages each as a full format, so one OCR analysis costs two format
// reads plus whatever Package::format reads for each of them.
core::OCRAnalysis Package::ocrAnalysis(Database& db, const MoorOcrAnalysis& row, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.ocrAnalysis) not implemented");
  core::OCRAnalysis out;
  out.id = row.id;
  out.raw = record::Box<core::Format>(format(db, db.getFormat(row.raw), mode));
  out.hocr = record::Box<core::Format>(format(db, db.getFormat(row.hocr), mode));
  out.version = row.version;
  out.image = row.image;
  return out;
}

// Needs no database: the raw and hOCR formats stay bare references without a flattened record, so
// nothing is read.
core::FlattenedOCRAnalysis Package::flattenedOcrAnalysis(const MoorOcrAnalysis& row, std::string_view mode) {
  requireLocal(mode, "Cloud (Package.flattenedOcrAnalysis) not implemented");
  core::FlattenedOCRAnalysis out;
  out.id = row.id;
  out.raw = core::ReferencedFormat{.id = row.raw};
  out.hocr = core::ReferencedFormat{.id = row.hocr};
  out.version = row.version;
  out.image = row.image;
  return out;
}

}  // namespace kalvex::storage

// The analysis tables: an analysis per format, pointing at its code analysis and image
// analysis; an image analysis pointing at its OCR result, which names two formats.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "database/column.h"
#include "database/converters/converters.h"

namespace kalvex::database {

// One row of moor_analyses. columns() lists the members in table order, and TableReadCache counts
// column positions in that order, so reordering the tuple changes the positions its lookups use.
// kTableName is the key under which TableReadCache keeps a read of the table.
struct MoorAnalysis {
  std::string id;
  // Optional, so a NULL in the column reads back as an empty member, and an empty member is stored
  // as NULL.
  std::optional<std::string> code;
  std::optional<std::string> image;
  std::string format;

  static constexpr std::string_view kRowName = "MoorAnalysis";
  static constexpr std::string_view kTableName = "moor_analyses";
  static const auto& columns() {
    // The function-local static is built on the first call only, with thread-safe initialization,
    // and every call returns the same tuple.
    static const auto c = std::tuple{column(&MoorAnalysis::id, "id"), column(&MoorAnalysis::code, "code"),
                                     column(&MoorAnalysis::image, "image"), column(&MoorAnalysis::format, "format")};
    return c;
  }
};

// One row of moor_code_analyses, with nine columns. Each converted column stores its member in one
// column through the named converter, so a list or a map fits in a single value.
struct MoorCodeAnalysis {
  std::string id;
  std::string analysis;
  std::optional<std::vector<std::string>> tokenized;
  std::optional<std::string> language;
  // Value-initialized, so a default-built row holds the enum's zero value.
  core::ClassificationGenericEnum type{};
  std::optional<record::OrderedMap<record::Number>> prediction;
  std::optional<record::OrderedMap<record::Number>> similarity;
  std::optional<std::vector<int64_t>> top5Colors;
  std::optional<std::vector<std::string>> top5Sorted;

  static constexpr std::string_view kRowName = "MoorCodeAnalysis";
  static constexpr std::string_view kTableName = "moor_code_analyses";
  static const auto& columns() {
    static const auto c = std::tuple{
        column(&MoorCodeAnalysis::id, "id"),
        column(&MoorCodeAnalysis::analysis, "analysis"),
        convertedColumn<StringArrayConverter>(&MoorCodeAnalysis::tokenized, "tokenized"),
        column(&MoorCodeAnalysis::language, "language"),
        convertedColumn<ClassificationGenericConverter>(&MoorCodeAnalysis::type, "type"),
        convertedColumn<StringNumMapConverter>(&MoorCodeAnalysis::prediction, "prediction"),
        convertedColumn<StringNumMapConverter>(&MoorCodeAnalysis::similarity, "similarity"),
        convertedColumn<IntArrayConverter>(&MoorCodeAnalysis::top5Colors, "top5_colors", {.field = "top5Colors"}),
        convertedColumn<StringArrayConverter>(&MoorCodeAnalysis::top5Sorted, "top5_sorted", {.field = "top5Sorted"})};
    return c;
  }
};

// One row of moor_image_analyses. Only ocr may be NULL; id and analysis are plain strings that are
// always present.
struct MoorImageAnalysis {
  std::string id;
  std::string analysis;
  std::optional<std::string> ocr;

  static constexpr std::string_view kRowName = "MoorImageAnalysis";
  static constexpr std::string_view kTableName = "moor_image_analyses";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorImageAnalysis::id, "id"),
                                     column(&MoorImageAnalysis::analysis, "analysis"),
                                     column(&MoorImageAnalysis::ocr, "ocr")};
    return c;
  }
};

// One row of moor_ocr_analyses. All five members are plain strings, so none of them can hold NULL.
struct MoorOcrAnalysis {
  std::string id;
  std::string image;
  std::string raw;
  std::string hocr;
  std::string version;

  static constexpr std::string_view kRowName = "MoorOcrAnalysis";
  static constexpr std::string_view kTableName = "moor_ocr_analyses";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorOcrAnalysis::id, "id"), column(&MoorOcrAnalysis::image, "image"),
                                     column(&MoorOcrAnalysis::raw, "raw"), column(&MoorOcrAnalysis::hocr, "hocr"),
                                     column(&MoorOcrAnalysis::version, "version")};
    return c;
  }
};

}  // namespace kalvex::database

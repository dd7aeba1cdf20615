// moor_fragments and moor_files: the presence of a row tells that the format of the same
// identifier keeps fragment (or file) content in its content file.
#pragma once

#include <string>
#include <tuple>

#include "database/column.h"

namespace kalvex::database {

struct MoorFragment {
  std::string id;

  static constexpr std::string_view kRowName = "MoorFragment";
  static constexpr std::string_view kTableName = "moor_fragments";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorFragment::id, "id")};
    return c;
  }
};

struct MoorFile {
  std::string id;

  static constexpr std::string_view kRowName = "MoorFile";
  static constexpr std::string_view kTableName = "moor_files";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorFile::id, "id")};
    return c;
  }
};

}  // namespace kalvex::database

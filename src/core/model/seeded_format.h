// The content of a new format; the record accepts both, one or neither of file and fragment (the
// servers decide).
#pragma once

#include "core/model/core_record.h"
#include "core/model/seeded_file.h"
#include "core/model/seeded_fragment.h"
#include "core/model/seeded_tag.h"
#include "core/model/seeded_website.h"

namespace kalvex::core {

struct SeededFormat {
  std::optional<SeededFile> file;
  std::optional<SeededFragment> fragment;
  std::vector<SeededWebsite> websites;
  std::vector<SeededTag> tags;

  static constexpr std::string_view kTypeName = "SeededFormat";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&SeededFormat::file, "file"),
        record::field(&SeededFormat::fragment, "fragment"),
        record::field(&SeededFormat::websites, "websites"),
        record::field(&SeededFormat::tags, "tags"),
    };
  }
};

}  // namespace kalvex::core

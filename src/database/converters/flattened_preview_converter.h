// Stores an asset's preview as its JSON object. Older stores kept the bare format identifier
// there, so a stored text that does not read as a preview (not JSON, not an object, no text
// "base", a non-text "overlay") reads as a preview whose base is the whole text. Never fails.
#pragma once

#include <optional>
#include <string>

#include "common/json.h"
#include "common/record/record.h"

namespace kalvex::database {

template <record::RecordType Preview>
struct PreviewConverter {
  using Value = Preview;
  static std::string mapToSql(const Preview& value) { return dumpJson(record::toJson(value)); }
  static std::optional<Preview> mapFromSql(const std::string& stored) {
    try {
      Json j = parseJson(stored);
      if (j.is_object()) return record::fromJson<Preview>(j);
    } catch (const std::exception&) {
    }
    Preview bare{};
    bare.base = stored;
    return bare;
  }
};

}  // namespace kalvex::database

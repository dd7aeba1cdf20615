// A named web address of an asset (and optionally of one of its formats); "mechanism" is written
// last.
#pragma once

#include "core/model/core_record.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

// Seven members are Required; format and deleted are the optional ones, so a website may name an
// asset without a format and may carry no deleted timestamp.
struct Website {
  record::Required<std::string> id;
  // The asset is embedded as a whole FlattenedAsset record rather than an id, and format likewise
  // as a FlattenedFormat.
  record::Required<FlattenedAsset> asset;
  record::Required<std::string> url;
  record::Required<std::string> name;
  std::optional<FlattenedFormat> format;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  record::Required<MechanismEnum> mechanism;

  static constexpr std::string_view kTypeName = "Website";
  static constexpr auto fields() {
    // Entries follow declaration order one to one, each with a single key equal to the member
    // name.
    return std::tuple{
        record::field(&Website::id, "id"),
        record::field(&Website::asset, "asset"),
        record::field(&Website::url, "url"),
        record::field(&Website::name, "name"),
        record::field(&Website::format, "format"),
        record::field(&Website::created, "created"),
        record::field(&Website::updated, "updated"),
        record::field(&Website::deleted, "deleted"),
        record::field(&Website::mechanism, "mechanism"),
    };
  }
};

}  // namespace kalvex::core

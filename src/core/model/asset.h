// One saved item with its formats, preview and links.
#pragma once

#include "core/model/asset_formats.h"
#include "core/model/core_record.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"
#include "core/model/preview.h"
#include "core/model/referenced_format.h"
#include "core/model/share.h"
#include "core/model/tags.h"
#include "core/model/websites.h"

namespace kalvex::core {

// Sixteen fields appear in fields() in declaration order. Eight are record::Required and eight are
// std::optional, so a record may lack name, description, synced, deleted, share, websites,
// interacted or tags.
struct Asset {
  record::Required<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  record::Required<std::string> creator;
  // Four fields share GroupedTimestamp: created and updated are required, while synced, deleted
  // and interacted are present only when set.
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> synced;
  std::optional<GroupedTimestamp> deleted;
  // AssetFormats holds the formats list together with the asset in FlattenedAsset form.
  record::Required<AssetFormats> formats;
  record::Required<Preview> preview;
  record::Required<ReferencedFormat> original;
  std::optional<Share> share;
  record::Required<MechanismEnum> mechanism;
  std::optional<Websites> websites;
  std::optional<GroupedTimestamp> interacted;
  std::optional<Tags> tags;

  static constexpr std::string_view kTypeName = "Asset";
  // Each entry pairs a member pointer with a wire name equal to the member's name; this tuple must
  // gain an entry whenever a member is added.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Asset::id, "id"),
        record::field(&Asset::name, "name"),
        record::field(&Asset::description, "description"),
        record::field(&Asset::creator, "creator"),
        record::field(&Asset::created, "created"),
        record::field(&Asset::updated, "updated"),
        record::field(&Asset::synced, "synced"),
        record::field(&Asset::deleted, "deleted"),
        record::field(&Asset::formats, "formats"),
        record::field(&Asset::preview, "preview"),
        record::field(&Asset::original, "original"),
        record::field(&Asset::share, "share"),
        record::field(&Asset::mechanism, "mechanism"),
        record::field(&Asset::websites, "websites"),
        record::field(&Asset::interacted, "interacted"),
        record::field(&Asset::tags, "tags"),
    };
  }
};

}  // namespace kalvex::core

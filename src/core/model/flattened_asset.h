// An asset with its links flattened: the form in which records that belong to an asset carry it.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ASSET
#endif

#include "core/model/core_record.h"
#include "core/model/flattened_formats.h"
#include "core/model/flattened_preview.h"
#include "core/model/flattened_share.h"
#include "core/model/flattened_tags.h"
#include "core/model/flattened_websites.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/mechanism_enum.h"

namespace kalvex::core {

// Required: id, creator, created, updated, formats, preview, original and mechanism. Every other
// member is optional, and fields() lists all sixteen in declaration order.
struct FlattenedAsset {
  record::Required<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  // creator is held as a plain string, not as a nested user record.
  record::Required<std::string> creator;
  // created and updated are always present, while synced, deleted and interacted may be absent;
  // all of them use GroupedTimestamp.
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> synced;
  std::optional<GroupedTimestamp> deleted;
  // Formats in this list point back to their asset through FlattenedFormat::asset, a string
  // identifier. Because nothing nests the asset itself, the asset and its formats do not contain
  // each other.
  record::Required<FlattenedFormats> formats;
  record::Required<FlattenedPreview> preview;
  record::Required<std::string> original;
  std::optional<FlattenedShare> share;
  // MechanismEnum is in CoreLooseEnums, so an unknown text here gives no member instead of a type
  // error.
  record::Required<MechanismEnum> mechanism;
  // websites and tags are flattened collections from the same family; either may be missing.
  std::optional<FlattenedWebsites> websites;
  std::optional<GroupedTimestamp> interacted;
  std::optional<FlattenedTags> tags;

  static constexpr std::string_view kTypeName = "FlattenedAsset";
  // Here synced precedes deleted, while FlattenedFormat lists them the other way round, so field
  // lists should not be copied between the two unchecked.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&FlattenedAsset::id, "id"),
        record::field(&FlattenedAsset::name, "name"),
        record::field(&FlattenedAsset::description, "description"),
        record::field(&FlattenedAsset::creator, "creator"),
        record::field(&FlattenedAsset::created, "created"),
        record::field(&FlattenedAsset::updated, "updated"),
        record::field(&FlattenedAsset::synced, "synced"),
        record::field(&FlattenedAsset::deleted, "deleted"),
        record::field(&FlattenedAsset::formats, "formats"),
        record::field(&FlattenedAsset::preview, "preview"),
        record::field(&FlattenedAsset::original, "original"),
        record::field(&FlattenedAsset::share, "share"),
        record::field(&FlattenedAsset::mechanism, "mechanism"),
        record::field(&FlattenedAsset::websites, "websites"),
        record::field(&FlattenedAsset::interacted, "interacted"),
        record::field(&FlattenedAsset::tags, "tags"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ASSET
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_ASSET
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

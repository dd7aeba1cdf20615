// A format with its owning asset as an identifier. "deleted" stands before "synced" here.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPEN
#define KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_FORMAT
#endif

#include "core/model/application.h"
#include "core/model/byte_descriptor.h"
#include "core/model/classification.h"
#include "core/model/core_record.h"
#include "core/model/ext.h"
#include "core/model/file_format.h"
#include "core/model/flattened_analysis.h"
#include "core/model/flattened_tags.h"
#include "core/model/flattened_websites.h"
#include "core/model/fragment_format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/role.h"

namespace kalvex::core {

// Required: id, creator, classification, role, ext, application, asset, bytes, created and
// updated. The asset member holds the owning asset's identifier as a string, so a format never
// embeds its FlattenedAsset.
struct FlattenedFormat {
  record::Required<std::string> id;
  record::Required<std::string> creator;
  // classification.specific and ext share the same extension texts in different enum orders.
  // Relate them with toClassificationSpecific or toExt, which match by wire string; toExt gives
  // nothing for the three onboarding values.
  record::Required<Classification> classification;
  std::optional<std::string> icon;
  // Role and Ext are both in CoreLooseEnums, so any JSON value is read and unknown text gives no
  // member.
  record::Required<Role> role;
  record::Required<Ext> ext;
  record::Required<Application> application;
  record::Required<std::string> asset;
  // ByteDescriptor needs both the numeric size and its display text.
  record::Required<ByteDescriptor> bytes;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  std::optional<GroupedTimestamp> synced;
  // cloud is a plain optional string.
  std::optional<std::string> cloud;
  // fragment and file are separate optionals, and nothing in this record requires exactly one of
  // them.
  std::optional<FragmentFormat> fragment;
  std::optional<FileFormat> file;
  // FlattenedAnalysis names this format by identifier in its own format member. This is the same
  // back-reference pattern as asset, which keeps the family free of mutual nesting.
  std::optional<FlattenedAnalysis> analysis;
  // websites and tags use the same flattened collection types as FlattenedAsset.
  std::optional<FlattenedWebsites> websites;
  std::optional<FlattenedTags> tags;

  static constexpr std::string_view kTypeName = "FlattenedFormat";
  static constexpr auto fields() {
    // Entries follow the member declaration order, so deleted is listed ahead of synced here as
    // well.
    return std::tuple{
        record::field(&FlattenedFormat::id, "id"),
        record::field(&FlattenedFormat::creator, "creator"),
        record::field(&FlattenedFormat::classification, "classification"),
        record::field(&FlattenedFormat::icon, "icon"),
        record::field(&FlattenedFormat::role, "role"),
        record::field(&FlattenedFormat::ext, "ext"),
        record::field(&FlattenedFormat::application, "application"),
        record::field(&FlattenedFormat::asset, "asset"),
        record::field(&FlattenedFormat::bytes, "bytes"),
        record::field(&FlattenedFormat::created, "created"),
        record::field(&FlattenedFormat::updated, "updated"),
        record::field(&FlattenedFormat::deleted, "deleted"),
        record::field(&FlattenedFormat::synced, "synced"),
        record::field(&FlattenedFormat::cloud, "cloud"),
        record::field(&FlattenedFormat::fragment, "fragment"),
        record::field(&FlattenedFormat::file, "file"),
        record::field(&FlattenedFormat::analysis, "analysis"),
        record::field(&FlattenedFormat::websites, "websites"),
        record::field(&FlattenedFormat::tags, "tags"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_FORMAT
#undef KALVEX_CORE_FLATTENED_FAMILY_OPENED_BY_FLATTENED_FORMAT
#undef KALVEX_CORE_FLATTENED_FAMILY_OPEN
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_website.h"
#endif

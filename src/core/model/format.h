// One stored representation of an asset. "deleted" stands before "synced", the reverse of Asset.
#pragma once

// The records of this family refer to each other. Whichever of their headers comes first
// defines its record after its direct needs, then completes the rest of the family.
#ifndef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#define KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_FORMAT
#endif

#include "core/model/analysis.h"
#include "core/model/application.h"
#include "core/model/byte_descriptor.h"
#include "core/model/classification.h"
#include "core/model/core_record.h"
#include "core/model/ext.h"
#include "core/model/file_format.h"
#include "core/model/flattened_asset.h"
#include "core/model/fragment_format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/role.h"
#include "core/model/tags.h"
#include "core/model/websites.h"

namespace kalvex::core {

// The full record: its analysis, websites and tags are embedded whole. Its asset, though, is
// already held in its FlattenedAsset form.
struct Format {
  record::Required<std::string> id;
  record::Required<std::string> creator;
  record::Required<Classification> classification;
  std::optional<std::string> icon;
  record::Required<Role> role;
  record::Required<Ext> ext;
  record::Required<Application> application;
  // flattened(const Format&) keeps only this asset's id.
  record::Required<FlattenedAsset> asset;
  // Required, like classification, role, ext and application; the embedded parts further down are
  // all optional.
  record::Required<ByteDescriptor> bytes;
  record::Required<GroupedTimestamp> created;
  record::Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  std::optional<GroupedTimestamp> synced;
  std::optional<std::string> cloud;
  std::optional<FragmentFormat> fragment;
  std::optional<FileFormat> file;
  // When this is set, flattening passes it to the Analysis overload, which gives a
  // FlattenedAnalysis.
  std::optional<Analysis> analysis;
  std::optional<Websites> websites;
  // websites and tags list this format again, so a Format that holds them refers back to itself.
  std::optional<Tags> tags;

  static constexpr std::string_view kTypeName = "Format";
  // Each entry pairs a member with its wire name, in the same order as the members above. A new
  // member needs its own entry here, at the matching place.
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Format::id, "id"),
        record::field(&Format::creator, "creator"),
        record::field(&Format::classification, "classification"),
        record::field(&Format::icon, "icon"),
        record::field(&Format::role, "role"),
        record::field(&Format::ext, "ext"),
        record::field(&Format::application, "application"),
        record::field(&Format::asset, "asset"),
        record::field(&Format::bytes, "bytes"),
        record::field(&Format::created, "created"),
        record::field(&Format::updated, "updated"),
        record::field(&Format::deleted, "deleted"),
        record::field(&Format::synced, "synced"),
        record::field(&Format::cloud, "cloud"),
        record::field(&Format::fragment, "fragment"),
        record::field(&Format::file, "file"),
        record::field(&Format::analysis, "analysis"),
        record::field(&Format::websites, "websites"),
        record::field(&Format::tags, "tags"),
    };
  }
};

}  // namespace kalvex::core

#ifdef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_FORMAT
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPENED_BY_FORMAT
#undef KALVEX_CORE_FULL_FORMAT_FAMILY_OPEN
#include "core/model/format.h"
#endif

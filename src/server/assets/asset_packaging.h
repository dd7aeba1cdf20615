// The records of a new asset as creation packages them: the asset with its tags and websites,
// each format with its reference, and the asset's flattened form that they embed. Every record
// names the same creator and creation time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/analysis.h"
#include "core/model/application.h"
#include "core/model/asset.h"
#include "core/model/asset_formats.h"
#include "core/model/byte_descriptor.h"
#include "core/model/classification.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_preview.h"
#include "core/model/format.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/seeded_asset_tag.h"
#include "core/model/seeded_asset_website.h"

namespace kalvex::server {

// The creator every new asset and format names.
inline constexpr std::string_view kAssetCreator = "497f6eca-6276-4993-bfeb-53cbbbba6f08";

struct PackagedFormat {
  core::Format format;
  core::ReferencedFormat reference;
};

core::FlattenedAsset packageFlattenedAsset(const std::optional<std::string>& description,
                                           const std::vector<std::string>& formatIds, const std::string& assetId,
                                           core::MechanismEnum mechanism, const std::optional<std::string>& name,
                                           const std::string& originalId, const core::FlattenedPreview& preview,
                                           const core::GroupedTimestamp& created);
PackagedFormat packageFormat(const core::Analysis& analysis, const core::Application& application,
                             const core::FlattenedAsset& asset, const core::ByteDescriptor& bytes,
                             const core::Classification& classification, core::Ext ext, const std::string& id,
                             core::Role role, const core::GroupedTimestamp& created,
                             std::optional<core::FileFormat> file, std::optional<core::FragmentFormat> fragment);
// The seed's tags and websites become records of their own, each embedding the flattened asset.
core::Asset packageAsset(const std::optional<std::string>& description, const core::AssetFormats& formats,
                         const std::string& assetId, core::MechanismEnum mechanism,
                         const std::optional<std::string>& name, const core::ReferencedFormat& original,
                         const core::Preview& preview, const std::vector<core::SeededAssetTag>& tags,
                         const core::GroupedTimestamp& created, const std::vector<core::SeededAssetWebsite>& websites);

}  // namespace kalvex::server

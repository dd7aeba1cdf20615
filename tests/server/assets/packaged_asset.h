// A packaged Python asset (or code of another language) like the ones creation stores (one code
// format, its own original and preview), built without classification: for filling a store
// directly.
#pragma once

#include <string>
#include <vector>

#include "database/uuid.h"
#include "facades/package/package.h"
#include "server/assets/assets_internal_server.h"

namespace kalvex::server::testing {

// What a search matches on beside the content.
struct AssetLabels {
  std::string name = "Python Snippet";
  std::string description = "A bit of Python code";
  std::vector<core::SeededAssetTag> tags;
  std::vector<core::SeededAssetWebsite> websites;
};

// Code of another language: its extension and the classification of the same name.
struct CodeLanguage {
  core::Ext ext = core::Ext::py;
  core::ClassificationSpecificEnum specific = core::ClassificationSpecificEnum::py;
};

inline core::Asset packagedPythonAsset(const std::string& text, const AssetLabels& labels = {},
                                       const CodeLanguage& language = {}) {
  const std::string assetId = database::randomUuidV4();
  const std::string formatId = database::randomUuidV4();
  const core::GroupedTimestamp created{.value = DateTime::now(), .readable = "Just Now..."};
  const core::FlattenedAsset flat = packageFlattenedAsset(
      labels.description, {formatId}, assetId, core::MechanismEnum::MANUAL, labels.name, formatId,
      core::FlattenedPreview{.base = formatId}, created);
  const core::Analysis analysis{.id = database::randomUuidV4(), .format = formatId};
  const core::Application application{.id = "app-1", .name = core::ApplicationNameEnum::VS_CODE, .version = "1.0.0",
                                      .platform = core::PlatformEnum::LINUX, .onboarded = true,
                                      .privacy = core::PrivacyEnum::OPEN};
  const PackagedFormat format = packageFormat(
      analysis, application, flat, storage::byteDescriptor(static_cast<int64_t>(text.size())),
      core::Classification{.generic = core::ClassificationGenericEnum::CODE, .specific = language.specific},
      language.ext, formatId, core::Role::BOTH, created, std::nullopt,
      core::FragmentFormat{.string = core::TransferableString{.raw = text}});
  return packageAsset(labels.description, core::AssetFormats{.iterable = {format.format}, .asset = flat}, assetId,
                      core::MechanismEnum::MANUAL, labels.name, format.reference, core::Preview{.base = format.reference},
                      labels.tags, created, labels.websites);
}

}  // namespace kalvex::server::testing

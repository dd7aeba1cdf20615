// The loopback client of a single asset: read, update and reclassify it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/asset.h"
#include "core/model/asset_reclassification.h"

namespace kalvex::core {

// Each of the three operations has a send method returning the raw ApiAnswer and a _decode method
// reading an Asset from an accepted body. transport_ and the constructor come from
// ResourceApiDelegate.
class AssetApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> assetSnapshot(std::string asset);
  Asset assetSnapshot_decode(const std::string& body);
  Task<ApiAnswer> assetUpdate(Asset asset);
  Asset assetUpdate_decode(const std::string& body);
  Task<ApiAnswer> assetReclassify(AssetReclassification reclassification);
  Asset assetReclassify_decode(const std::string& body);
};

// Every method returns the decoded Asset, and reclassify takes an AssetReclassification but still
// yields the Asset.
class AssetApi : public ResourceApi<AssetApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Asset> assetSnapshot(std::string asset);
  Task<Asset> assetUpdate(Asset asset);
  Task<Asset> assetReclassify(AssetReclassification reclassification);
};

}  // namespace kalvex::core

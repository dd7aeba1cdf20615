// The loopback client of the assets collection: its snapshot and the creation of a new asset.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/asset.h"
#include "core/model/assets.h"
#include "core/model/seed.h"

namespace kalvex::core {

class AssetsApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> assetsSnapshot();
  Assets assetsSnapshot_decode(const std::string& body);
  Task<ApiAnswer> assetsCreateNewAsset(Seed seed);
  Asset assetsCreateNewAsset_decode(const std::string& body);
};

class AssetsApi : public ResourceApi<AssetsApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Assets> assetsSnapshot();
  // The same answer's text, accepted as assetsSnapshot accepts it but not decoded, so that a
  // collection of many megabytes is read elsewhere than on the loop (assetsSnapshot_decode).
  Task<std::string> assetsSnapshotText();
  Task<Asset> assetsCreateNewAsset(Seed seed);
};

}  // namespace kalvex::core

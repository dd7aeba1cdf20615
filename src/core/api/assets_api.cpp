/*
 * Two loopback operations on the assets collection. Each is described once as a ResourceOperation
 * constant, and three layers share it: the delegate sends the request, the delegate decodes a
 * body, and AssetsApi awaits the delegate and completes the call through the shared resource
 * helpers.
 */
#include "core/api/assets_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<Assets> kAssetsSnapshot{{.method = "GET", .path = "/assets"}, {}, "Assets"};
const ResourceOperation<Asset, Seed> kAssetsCreateNewAsset{
    {.method = "POST", .path = "/assets/create", .contentTypes = {"application/json"}},
    {""},
    "Asset"};

}  // namespace

Task<ApiAnswer> AssetsApiDelegate::assetsSnapshot() {
  return sendResourceRequest(transport_, kAssetsSnapshot);
}
Assets AssetsApiDelegate::assetsSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kAssetsSnapshot, body);
}
Task<Assets> AssetsApi::assetsSnapshot() {
  return completeResourceCall(delegate_.assetsSnapshot(), kAssetsSnapshot);
}

// The answer passes acceptAnswer with the same request description as in assetsSnapshot, and the
// body it returns is handed back without decoding.
Task<std::string> AssetsApi::assetsSnapshotText() {
  ApiAnswer answer = co_await delegate_.assetsSnapshot();
  co_return *acceptAnswer(kAssetsSnapshot.request, std::move(answer));
}

Task<ApiAnswer> AssetsApiDelegate::assetsCreateNewAsset(Seed seed) {
  return sendResourceRequest(transport_, kAssetsCreateNewAsset, std::move(seed));
}
Asset AssetsApiDelegate::assetsCreateNewAsset_decode(const std::string& body) {
  return decodeResourceAnswer(kAssetsCreateNewAsset, body);
}
Task<Asset> AssetsApi::assetsCreateNewAsset(Seed seed) {
  return completeResourceCall(delegate_.assetsCreateNewAsset(std::move(seed)),
                              kAssetsCreateNewAsset);
}

}  // namespace kalvex::core

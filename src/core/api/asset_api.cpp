/*
 * Wires three asset operations, all answered with an Asset: a GET of /asset/{asset}, a POST of an
 * Asset to /asset/update, and a POST of an AssetReclassification to /asset/reclassify. Each
 * delegate method either sends or decodes, and each AssetApi method joins the two with
 * completeResourceCall.
 */
#include "core/api/asset_api.h"

namespace kalvex::core {

namespace {

// Listing 410 changes the failure acceptAnswer raises for it to ApiError(410, body), instead of
// ApiError 500 "Invalid response code 410 returned from API". A 410 from the network already fails
// earlier in the transport.
const ResourceOperation<Asset, std::string> kAssetSnapshot{
    {.method = "GET", .path = "/asset/{asset}", .accepted = {200, 410}}, {"asset"}, "Asset"};
const ResourceOperation<Asset, Asset> kAssetUpdate{
    {.method = "POST", .path = "/asset/update", .contentTypes = {"application/json"}},
    {""},
    "Asset"};
// The request type and the answer type differ here: an AssetReclassification goes out and an Asset
// is decoded.
const ResourceOperation<Asset, AssetReclassification> kAssetReclassify{
    {.method = "POST", .path = "/asset/reclassify", .contentTypes = {"application/json"}},
    {""},
    "Asset"};

}  // namespace

Task<ApiAnswer> AssetApiDelegate::assetSnapshot(std::string asset) {
  return sendResourceRequest(transport_, kAssetSnapshot, std::move(asset));
}
Asset AssetApiDelegate::assetSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kAssetSnapshot, body);
}
Task<Asset> AssetApi::assetSnapshot(std::string asset) {
  return completeResourceCall(delegate_.assetSnapshot(std::move(asset)), kAssetSnapshot);
}

Task<ApiAnswer> AssetApiDelegate::assetUpdate(Asset asset) {
  return sendResourceRequest(transport_, kAssetUpdate, std::move(asset));
}
Asset AssetApiDelegate::assetUpdate_decode(const std::string& body) {
  return decodeResourceAnswer(kAssetUpdate, body);
}
Task<Asset> AssetApi::assetUpdate(Asset asset) {
  return completeResourceCall(delegate_.assetUpdate(std::move(asset)), kAssetUpdate);
}

Task<ApiAnswer> AssetApiDelegate::assetReclassify(AssetReclassification reclassification) {
  return sendResourceRequest(transport_, kAssetReclassify, std::move(reclassification));
}
Asset AssetApiDelegate::assetReclassify_decode(const std::string& body) {
  return decodeResourceAnswer(kAssetReclassify, body);
}
Task<Asset> AssetApi::assetReclassify(AssetReclassification reclassification) {
  return completeResourceCall(delegate_.assetReclassify(std::move(reclassification)),
                              kAssetReclassify);
}

}  // namespace kalvex::core

/*
 * Fetches the service's version text with one GET that takes no arguments.
 */
#include "core/api/well_known_api.h"

namespace kalvex::core {

namespace {

// The result type "String" means the answer body is returned as the text itself, not parsed as a
// record.
const ResourceOperation<std::string> kGetWellKnownVersion{
    {.method = "GET", .path = "/.well-known/version"}, {}, "String"};

}  // namespace

Task<ApiAnswer> WellKnownApiDelegate::getWellKnownVersion() {
  return sendResourceRequest(transport_, kGetWellKnownVersion);
}
std::string WellKnownApiDelegate::getWellKnownVersion_decode(const std::string& body) {
  return decodeResourceAnswer(kGetWellKnownVersion, body);
}
Task<std::string> WellKnownApi::getWellKnownVersion() {
  return completeResourceCall(delegate_.getWellKnownVersion(), kGetWellKnownVersion);
}

}  // namespace kalvex::core

/*
 * Reads one website through a single GET operation whose {website} placeholder is filled from the
 * text argument.
 */
#include "core/api/website_api.h"

namespace kalvex::core {

namespace {

// Lists 410 beside 200 among its accepted statuses, and the answer body is decoded as Website.
const ResourceOperation<Website, std::string> kWebsitesSpecificWebsiteSnapshot{
    {.method = "GET", .path = "/website/{website}", .accepted = {200, 410}},
    {"website"},
    "Website"};

}  // namespace

Task<ApiAnswer> WebsiteApiDelegate::websitesSpecificWebsiteSnapshot(std::string website) {
  return sendResourceRequest(transport_, kWebsitesSpecificWebsiteSnapshot, std::move(website));
}
Website WebsiteApiDelegate::websitesSpecificWebsiteSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kWebsitesSpecificWebsiteSnapshot, body);
}
// Moves the argument into the delegate's request and hands the pending answer to the shared
// completion step.
Task<Website> WebsiteApi::websitesSpecificWebsiteSnapshot(std::string website) {
  return completeResourceCall(delegate_.websitesSpecificWebsiteSnapshot(std::move(website)),
                              kWebsitesSpecificWebsiteSnapshot);
}

}  // namespace kalvex::core

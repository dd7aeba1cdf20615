/*
 * Reads one tag through a single GET operation whose {tag} placeholder is filled from the text
 * argument.
 */
#include "core/api/tag_api.h"

namespace kalvex::core {

namespace {

// Lists 410 beside 200 among its accepted statuses, and its one argument fills the "tag"
// placeholder.
const ResourceOperation<Tag, std::string> kTagsSpecificTagSnapshot{
    {.method = "GET", .path = "/tag/{tag}", .accepted = {200, 410}}, {"tag"}, "Tag"};

}  // namespace

Task<ApiAnswer> TagApiDelegate::tagsSpecificTagSnapshot(std::string tag) {
  return sendResourceRequest(transport_, kTagsSpecificTagSnapshot, std::move(tag));
}
Tag TagApiDelegate::tagsSpecificTagSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kTagsSpecificTagSnapshot, body);
}
Task<Tag> TagApi::tagsSpecificTagSnapshot(std::string tag) {
  return completeResourceCall(delegate_.tagsSpecificTagSnapshot(std::move(tag)),
                              kTagsSpecificTagSnapshot);
}

}  // namespace kalvex::core

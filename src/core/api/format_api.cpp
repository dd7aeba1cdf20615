/*
 * Two loopback operations on a format: reading one by name and reclassifying. Each is described
 * once as a ResourceOperation constant, shared by the delegate's send and decode and by
 * FormatApi's completion.
 */
#include "core/api/format_api.h"

namespace kalvex::core {

namespace {

// The name "format" binds the string argument to the {format} placeholder of the path.
const ResourceOperation<Format, std::string> kFormatSnapshot{
    {.method = "GET", .path = "/format/{format}"}, {"format"}, "Format"};
// Here the argument has an empty name and is posted with a JSON content type.
const ResourceOperation<Format, FormatReclassification> kFormatReclassify{
    {.method = "POST", .path = "/format/reclassify", .contentTypes = {"application/json"}},
    {""},
    "Format"};

}  // namespace

Task<ApiAnswer> FormatApiDelegate::formatSnapshot(std::string format) {
  return sendResourceRequest(transport_, kFormatSnapshot, std::move(format));
}
Format FormatApiDelegate::formatSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kFormatSnapshot, body);
}
Task<Format> FormatApi::formatSnapshot(std::string format) {
  return completeResourceCall(delegate_.formatSnapshot(std::move(format)), kFormatSnapshot);
}

Task<ApiAnswer> FormatApiDelegate::formatReclassify(FormatReclassification reclassification) {
  return sendResourceRequest(transport_, kFormatReclassify, std::move(reclassification));
}
Format FormatApiDelegate::formatReclassify_decode(const std::string& body) {
  return decodeResourceAnswer(kFormatReclassify, body);
}
Task<Format> FormatApi::formatReclassify(FormatReclassification reclassification) {
  return completeResourceCall(delegate_.formatReclassify(std::move(reclassification)),
                              kFormatReclassify);
}

}  // namespace kalvex::core

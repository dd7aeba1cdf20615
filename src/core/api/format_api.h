// The loopback client of a single format: read and reclassify it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/format.h"
#include "core/model/format_reclassification.h"

namespace kalvex::core {

// Sends each format request and decodes a body in a separate method, so the text can be parsed
// apart from the call that awaited it.
class FormatApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> formatSnapshot(std::string format);
  Format formatSnapshot_decode(const std::string& body);
  Task<ApiAnswer> formatReclassify(FormatReclassification reclassification);
  Format formatReclassify_decode(const std::string& body);
};

// Awaits the delegate and returns the decoded model in one call.
class FormatApi : public ResourceApi<FormatApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Format> formatSnapshot(std::string format);
  Task<Format> formatReclassify(FormatReclassification reclassification);
};

}  // namespace kalvex::core

// The loopback client of a single website: read it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/website.h"

namespace kalvex::core {

// The request method returns the raw ApiAnswer, and the _decode method reads a body as Website
// independently of sending.
class WebsiteApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> websitesSpecificWebsiteSnapshot(std::string website);
  Website websitesSpecificWebsiteSnapshot_decode(const std::string& body);
};

// Owns its delegate; its one method awaits the answer and decodes it.
class WebsiteApi : public ResourceApi<WebsiteApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Website> websitesSpecificWebsiteSnapshot(std::string website);
};

}  // namespace kalvex::core

// The loopback client of the well-known probes: the service's version text.
#pragma once

#include <string>

#include "core/api/resource_api.h"

namespace kalvex::core {

class WellKnownApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> getWellKnownVersion();
  std::string getWellKnownVersion_decode(const std::string& body);
};

class WellKnownApi : public ResourceApi<WellKnownApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<std::string> getWellKnownVersion();
};

}  // namespace kalvex::core

// The loopback client of a single application: update it.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/application.h"

namespace kalvex::core {

// Sends the request and decodes the body as separate steps, over the transport_ and with the
// constructor it gets from ResourceApiDelegate.
class ApplicationApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> applicationUpdate(Application application);
  Application applicationUpdate_decode(const std::string& body);
};

// Turns one call into the decoded Application, using the delegate that ResourceApi holds.
class ApplicationApi : public ResourceApi<ApplicationApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Application> applicationUpdate(Application application);
};

}  // namespace kalvex::core

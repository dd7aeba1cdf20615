// The loopback client of the applications collection: read and register an application.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/application.h"

namespace kalvex::core {

// Each operation has two members: one returns the raw ApiAnswer, and its _decode partner reads an
// Application from an accepted body.
class ApplicationsApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> applicationsSnapshot(std::string application);
  Application applicationsSnapshot_decode(const std::string& body);
  Task<ApiAnswer> applicationsRegister(Application application);
  Application applicationsRegister_decode(const std::string& body);
};

// Each method yields the decoded Application. Arguments are taken by value and moved into the
// request.
class ApplicationsApi : public ResourceApi<ApplicationsApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<Application> applicationsSnapshot(std::string application);
  Task<Application> applicationsRegister(Application application);
};

}  // namespace kalvex::core

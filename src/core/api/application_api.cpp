/*
 * Wires the update operation for a single application. It POSTs an Application as JSON to
 * /application/update and reads an Application back. The delegate sends the request and decodes
 * the body, and ApplicationApi joins the two through completeResourceCall.
 */
#include "core/api/application_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<Application, Application> kApplicationUpdate{
    {.method = "POST", .path = "/application/update", .contentTypes = {"application/json"}},
    {""},
    "Application"};

}  // namespace

Task<ApiAnswer> ApplicationApiDelegate::applicationUpdate(Application application) {
  return sendResourceRequest(transport_, kApplicationUpdate, std::move(application));
}
Application ApplicationApiDelegate::applicationUpdate_decode(const std::string& body) {
  return decodeResourceAnswer(kApplicationUpdate, body);
}
Task<Application> ApplicationApi::applicationUpdate(Application application) {
  return completeResourceCall(delegate_.applicationUpdate(std::move(application)),
                              kApplicationUpdate);
}

}  // namespace kalvex::core

/*
 * Wires two operations of the applications collection: a GET of /applications/{application} that
 * reads one Application, and a POST of an Application as JSON to /applications/register. Each
 * operation has a delegate method that sends, one that decodes, and an ApplicationsApi method that
 * runs both through completeResourceCall.
 */
#include "core/api/applications_api.h"

namespace kalvex::core {

namespace {

// The GET keeps the ApiOperation defaults, so only status 200 is accepted and no Content-Type is
// set. The string argument goes to the path's {application} placeholder.
const ResourceOperation<Application, std::string> kApplicationsSnapshot{
    {.method = "GET", .path = "/applications/{application}"}, {"application"}, "Application"};
// Listing "application/json" makes the registration go out with that Content-Type.
const ResourceOperation<Application, Application> kApplicationsRegister{
    {.method = "POST", .path = "/applications/register", .contentTypes = {"application/json"}},
    {""},
    "Application"};

}  // namespace

Task<ApiAnswer> ApplicationsApiDelegate::applicationsSnapshot(std::string application) {
  return sendResourceRequest(transport_, kApplicationsSnapshot, std::move(application));
}
Application ApplicationsApiDelegate::applicationsSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kApplicationsSnapshot, body);
}
Task<Application> ApplicationsApi::applicationsSnapshot(std::string application) {
  return completeResourceCall(delegate_.applicationsSnapshot(std::move(application)),
                              kApplicationsSnapshot);
}

Task<ApiAnswer> ApplicationsApiDelegate::applicationsRegister(Application application) {
  return sendResourceRequest(transport_, kApplicationsRegister, std::move(application));
}
Application ApplicationsApiDelegate::applicationsRegister_decode(const std::string& body) {
  return decodeResourceAnswer(kApplicationsRegister, body);
}
Task<Application> ApplicationsApi::applicationsRegister(Application application) {
  return completeResourceCall(delegate_.applicationsRegister(std::move(application)),
                              kApplicationsRegister);
}

}  // namespace kalvex::core

/*
 * Reads, selects and clears the current user through three operation constants. Each constant is
 * shared by the delegate's request method, a decode method where there is a result, and UserApi's
 * awaiting method.
 */
#include "core/api/user_api.h"

namespace kalvex::core {

namespace {

// The snapshot decodes as ReturnedUserProfile, while selecting a user decodes as UserProfile.
const ResourceOperation<ReturnedUserProfile> kUserSnapshot{
    {.method = "GET", .path = "/user"}, {}, "ReturnedUserProfile"};
// The Auth0User argument sits in the "" slot, so it is sent as the JSON body; the operation also
// carries auth names for the request.
const ResourceOperation<UserProfile, Auth0User> kSelectUser{
    {.method = "POST",
     .path = "/user/select",
     .contentTypes = {"application/json"},
     .authNames = {"auth0", "auth0", "auth0"}},
    {""},
    "UserProfile"};
// Lists 204 alone with no result, so clearing has no decode method and its body is never read.
const ResourceOperation<void> kClearUser{
    {.method = "POST", .path = "/user/clear", .accepted = {204}, .hasResult = false}};

}  // namespace

Task<ApiAnswer> UserApiDelegate::userSnapshot() {
  return sendResourceRequest(transport_, kUserSnapshot);
}
ReturnedUserProfile UserApiDelegate::userSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kUserSnapshot, body);
}
Task<ReturnedUserProfile> UserApi::userSnapshot() {
  return completeResourceCall(delegate_.userSnapshot(), kUserSnapshot);
}

Task<ApiAnswer> UserApiDelegate::selectUser(Auth0User user) {
  return sendResourceRequest(transport_, kSelectUser, std::move(user));
}
UserProfile UserApiDelegate::selectUser_decode(const std::string& body) {
  return decodeResourceAnswer(kSelectUser, body);
}
Task<UserProfile> UserApi::selectUser(Auth0User user) {
  return completeResourceCall(delegate_.selectUser(std::move(user)), kSelectUser);
}

Task<ApiAnswer> UserApiDelegate::clearUser() {
  return sendResourceRequest(transport_, kClearUser);
}
Task<void> UserApi::clearUser() {
  return completeResourceCall(delegate_.clearUser(), kClearUser);
}

}  // namespace kalvex::core

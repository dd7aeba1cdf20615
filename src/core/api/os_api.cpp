/*
 * Signs into and out of the OS through two POST operations that take no arguments. Each is one
 * ResourceOperation constant shared by three methods: the delegate sends the request or decodes a
 * body, and OSApi awaits the request and decodes its result.
 */
#include "core/api/os_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<UserProfile> kSignIntoOS{
    {.method = "POST", .path = "/os/sign_in"}, {}, "UserProfile"};
// Signing out decodes its answer as Users, not as a single profile.
const ResourceOperation<Users> kSignOutOfOS{
    {.method = "POST", .path = "/os/sign_out"}, {}, "Users"};

}  // namespace

Task<ApiAnswer> OSApiDelegate::signIntoOS() {
  return sendResourceRequest(transport_, kSignIntoOS);
}
UserProfile OSApiDelegate::signIntoOS_decode(const std::string& body) {
  return decodeResourceAnswer(kSignIntoOS, body);
}
Task<UserProfile> OSApi::signIntoOS() {
  return completeResourceCall(delegate_.signIntoOS(), kSignIntoOS);
}

Task<ApiAnswer> OSApiDelegate::signOutOfOS() {
  return sendResourceRequest(transport_, kSignOutOfOS);
}
Users OSApiDelegate::signOutOfOS_decode(const std::string& body) {
  return decodeResourceAnswer(kSignOutOfOS, body);
}
Task<Users> OSApi::signOutOfOS() {
  return completeResourceCall(delegate_.signOutOfOS(), kSignOutOfOS);
}

}  // namespace kalvex::core

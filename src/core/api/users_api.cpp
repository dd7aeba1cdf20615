/*
 * Lists, disconnects and authenticates stored users through three operation constants. Each is
 * used by a delegate request method, a decode method, and a UsersApi method that awaits the
 * answer, applies the status policy and decodes the result.
 */
#include "core/api/users_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<Users> kUsersSnapshot{{.method = "GET", .path = "/users"}, {}, "Users"};
// The text argument fills the {user} placeholder in the middle of the path, so "u1" addresses
// /users/u1/disconnect. Nothing goes in the body, and the answer decodes as Users.
const ResourceOperation<Users, std::string> kUsersDisconnectUser{
    {.method = "POST", .path = "/users/{user}/disconnect"}, {"user"}, "Users"};
// The OAuthToken is serialized as the JSON body and declared as application/json, the operation
// carries auth names, and the answer decodes as one UserProfile.
const ResourceOperation<UserProfile, OAuthToken> kAuthenticateFromOauthToken{
    {.method = "POST",
     .path = "/users/authenticate/from_token",
     .contentTypes = {"application/json"},
     .authNames = {"auth0", "auth0", "auth0"}},
    {""},
    "UserProfile"};

}  // namespace

Task<ApiAnswer> UsersApiDelegate::usersSnapshot() {
  return sendResourceRequest(transport_, kUsersSnapshot);
}
Users UsersApiDelegate::usersSnapshot_decode(const std::string& body) {
  return decodeResourceAnswer(kUsersSnapshot, body);
}
Task<Users> UsersApi::usersSnapshot() {
  return completeResourceCall(delegate_.usersSnapshot(), kUsersSnapshot);
}

Task<ApiAnswer> UsersApiDelegate::usersDisconnectUser(std::string user) {
  return sendResourceRequest(transport_, kUsersDisconnectUser, std::move(user));
}
Users UsersApiDelegate::usersDisconnectUser_decode(const std::string& body) {
  return decodeResourceAnswer(kUsersDisconnectUser, body);
}
Task<Users> UsersApi::usersDisconnectUser(std::string user) {
  return completeResourceCall(delegate_.usersDisconnectUser(std::move(user)), kUsersDisconnectUser);
}

Task<ApiAnswer> UsersApiDelegate::authenticateFromOauthToken(OAuthToken token) {
  return sendResourceRequest(transport_, kAuthenticateFromOauthToken, std::move(token));
}
UserProfile UsersApiDelegate::authenticateFromOauthToken_decode(const std::string& body) {
  return decodeResourceAnswer(kAuthenticateFromOauthToken, body);
}
Task<UserProfile> UsersApi::authenticateFromOauthToken(OAuthToken token) {
  return completeResourceCall(delegate_.authenticateFromOauthToken(std::move(token)),
                              kAuthenticateFromOauthToken);
}

}  // namespace kalvex::core

/*
 * Four identity-provider calls, each split into three methods. A delegate method builds the query
 * or form and sends one of this file's ApiOperation constants, and a decode method turns the body
 * into a model or text. An Auth0Api method awaits the delegate, passes the answer through
 * acceptAnswer with the same constant, and decodes the body it gets back. Unlike the loopback
 * resource clients, these use sendOperation and decodeResult directly rather than the
 * ResourceOperation helpers.
 */
#include "core/api/auth0_api.h"

namespace kalvex::core {

namespace {

// The same name three times: each entry sets the one "Authorization" header again.
const ApiOperation kGetAuth0UserInfo{
    .method = "GET", .path = "/userinfo", .authNames = {"auth0", "auth0", "auth0"}};
// The token exchange posts a URL-encoded form, so its content type is declared here and its body
// comes from ApiCall::form.
const ApiOperation kExchangeForAuth0Token{.method = "POST",
                                          .path = "/oauth/token",
                                          .contentTypes = {"application/x-www-form-urlencoded"}};
// The authorize call asks for the form-encoded answer, which authorizeAuth0_decode hands back as
// plain text.
const ApiOperation kAuthorizeAuth0{
    .method = "GET", .path = "/authorize", .accept = "application/x-www-form-urlencoded"};
const ApiOperation kAuth0Logout{.method = "GET", .path = "/v2/logout"};

}  // namespace

// An empty ApiCall: no query and no body, only the operation's "auth0" authorization.
Task<ApiAnswer> Auth0ApiDelegate::getAuth0UserInfo() {
  return sendOperation(transport_, kGetAuth0UserInfo, {});
}

Auth0User Auth0ApiDelegate::getAuth0UserInfo_decode(const std::string& body) {
  return decodeResult<Auth0User>(body, "Auth0User");
}

Task<ApiAnswer> Auth0ApiDelegate::exchangeForAuth0Token(std::optional<std::string> grantType,
                                                        std::optional<std::string> clientId,
                                                        std::optional<std::string> code,
                                                        std::optional<std::string> redirectUri,
                                                        std::optional<std::string> codeVerifier) {
  // The audience field is part of the form but never filled, so it never goes out.
  ApiCall call{.form = std::vector<FormField>{{"grant_type", std::move(grantType)},
                                              {"client_id", std::move(clientId)},
                                              {"code", std::move(code)},
                                              {"redirect_uri", std::move(redirectUri)},
                                              {"code_verifier", std::move(codeVerifier)},
                                              {"audience", std::nullopt}}};
  return sendOperation(transport_, kExchangeForAuth0Token, std::move(call));
}

OAuthToken Auth0ApiDelegate::exchangeForAuth0Token_decode(const std::string& body) {
  return decodeResult<OAuthToken>(body, "OAuthToken");
}

Task<ApiAnswer> Auth0ApiDelegate::authorizeAuth0(
    std::string audience, std::vector<std::string> scopes, std::string responseType,
    std::string clientId, std::string codeChallengeMethod, std::string codeChallenge,
    std::optional<std::string> responseMode, std::string prompt,
    std::optional<std::string> redirectUri, std::string state, std::optional<std::string> nonce) {
  ApiCall call;
  // Required strings are wrapped in an engaged optional so they always add a parameter, while
  // redirect_uri, response_mode and nonce are passed as given.
  addQuery(call.query, "audience", std::optional(std::move(audience)));
  // The "ssv" format turns the whole list into one parameter, for example {"openid", "profile"}
  // into "openid profile".
  addQuery(call.query, "scope", std::optional(std::move(scopes)), "ssv");
  addQuery(call.query, "response_type", std::optional(std::move(responseType)));
  addQuery(call.query, "client_id", std::optional(std::move(clientId)));
  addQuery(call.query, "state", std::optional(std::move(state)));
  addQuery(call.query, "redirect_uri", redirectUri);
  addQuery(call.query, "code_challenge_method", std::optional(std::move(codeChallengeMethod)));
  addQuery(call.query, "code_challenge", std::optional(std::move(codeChallenge)));
  addQuery(call.query, "prompt", std::optional(std::move(prompt)));
  addQuery(call.query, "response_mode", responseMode);
  addQuery(call.query, "nonce", nonce);
  return sendOperation(transport_, kAuthorizeAuth0, std::move(call));
}

// Taken as is, so whatever the browser's form post carried reaches the caller undecoded.
std::string Auth0ApiDelegate::authorizeAuth0_decode(const std::string& body) {
  return decodeText(body);
}

Task<ApiAnswer> Auth0ApiDelegate::auth0Logout(std::string clientId) {
  ApiCall call;
  addQuery(call.query, "client_id", std::optional(std::move(clientId)));
  return sendOperation(transport_, kAuth0Logout, std::move(call));
}

std::string Auth0ApiDelegate::auth0Logout_decode(const std::string& body) {
  // Unlike authorizeAuth0_decode, the logout body goes through decodeResult as a "String" model
  // instead of being taken as raw text.
  return decodeResult<std::string>(body, "String");
}

Task<Auth0User> Auth0Api::getAuth0UserInfo() {
  ApiAnswer answer = co_await delegate_.getAuth0UserInfo();
  // The body from acceptAnswer is dereferenced directly and decoded by the delegate, so decoding
  // stays in one place for both layers.
  std::optional<std::string> body = acceptAnswer(kGetAuth0UserInfo, std::move(answer));
  Auth0User user = delegate_.getAuth0UserInfo_decode(*body);
  co_return user;
}

Task<OAuthToken> Auth0Api::exchangeForAuth0Token(std::optional<std::string> grantType,
                                                 std::optional<std::string> clientId,
                                                 std::optional<std::string> code,
                                                 std::optional<std::string> redirectUri,
                                                 std::optional<std::string> codeVerifier) {
  // The arguments are moved through unchanged; only the delegate builds the form.
  ApiAnswer answer = co_await delegate_.exchangeForAuth0Token(
      std::move(grantType), std::move(clientId), std::move(code), std::move(redirectUri),
      std::move(codeVerifier));
  std::optional<std::string> body = acceptAnswer(kExchangeForAuth0Token, std::move(answer));
  OAuthToken token = delegate_.exchangeForAuth0Token_decode(*body);
  co_return token;
}

Task<std::string> Auth0Api::authorizeAuth0(
    std::string audience, std::vector<std::string> scopes, std::string responseType,
    std::string clientId, std::string codeChallengeMethod, std::string codeChallenge,
    std::optional<std::string> responseMode, std::string prompt,
    std::optional<std::string> redirectUri, std::string state, std::optional<std::string> nonce) {
  ApiAnswer answer = co_await delegate_.authorizeAuth0(
      std::move(audience), std::move(scopes), std::move(responseType), std::move(clientId),
      std::move(codeChallengeMethod), std::move(codeChallenge), std::move(responseMode),
      std::move(prompt), std::move(redirectUri), std::move(state), std::move(nonce));
  std::optional<std::string> body = acceptAnswer(kAuthorizeAuth0, std::move(answer));
  std::string text = delegate_.authorizeAuth0_decode(*body);
  co_return text;
}

Task<std::string> Auth0Api::auth0Logout(std::string clientId) {
  ApiAnswer answer = co_await delegate_.auth0Logout(std::move(clientId));
  std::optional<std::string> body = acceptAnswer(kAuth0Logout, std::move(answer));
  std::string text = delegate_.auth0Logout_decode(*body);
  co_return text;
}

}  // namespace kalvex::core

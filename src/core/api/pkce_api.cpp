/*
 * Runs the PKCE steps through four operation constants: three return a PKCE record and one returns
 * nothing. Each constant is used by the delegate's request method and by PKCEApi's operation
 * method, and by a decode method where there is a result. Arguments go out as JSON bodies; no
 * operation here fills a path placeholder.
 */
#include "core/api/pkce_api.h"

namespace kalvex::core {

namespace {

const ResourceOperation<PKCE> kGetChallenge{
    {.method = "GET", .path = "/pkce/challenge"}, {}, "PKCE"};
// The single argument slot is "", so the SeededPKCE is serialized as the JSON body rather than
// filling a path placeholder.
const ResourceOperation<PKCE, SeededPKCE> kGenerateCode{
    {.method = "POST", .path = "/pkce/code", .contentTypes = {"application/json"}}, {""}, "PKCE"};
const ResourceOperation<PKCE, TokenizedPKCE> kGenerateToken{
    {.method = "POST", .path = "/pkce/token", .contentTypes = {"application/json"}}, {""}, "PKCE"};
// This operation lists 204 alone and has no result, so the delegate has no decode method and the
// void completeResourceCall never reads the body.
const ResourceOperation<void> kClearPKCE{
    {.method = "POST", .path = "/pkce/clear", .accepted = {204}, .hasResult = false}};

}  // namespace

Task<ApiAnswer> PKCEApiDelegate::getChallenge() {
  return sendResourceRequest(transport_, kGetChallenge);
}
PKCE PKCEApiDelegate::getChallenge_decode(const std::string& body) {
  return decodeResourceAnswer(kGetChallenge, body);
}
Task<PKCE> PKCEApi::getChallenge() {
  return completeResourceCall(delegate_.getChallenge(), kGetChallenge);
}

Task<ApiAnswer> PKCEApiDelegate::generateCode(SeededPKCE seed) {
  return sendResourceRequest(transport_, kGenerateCode, std::move(seed));
}
PKCE PKCEApiDelegate::generateCode_decode(const std::string& body) {
  return decodeResourceAnswer(kGenerateCode, body);
}
Task<PKCE> PKCEApi::generateCode(SeededPKCE seed) {
  return completeResourceCall(delegate_.generateCode(std::move(seed)), kGenerateCode);
}

Task<ApiAnswer> PKCEApiDelegate::generateToken(TokenizedPKCE token) {
  return sendResourceRequest(transport_, kGenerateToken, std::move(token));
}
PKCE PKCEApiDelegate::generateToken_decode(const std::string& body) {
  return decodeResourceAnswer(kGenerateToken, body);
}
Task<PKCE> PKCEApi::generateToken(TokenizedPKCE token) {
  return completeResourceCall(delegate_.generateToken(std::move(token)), kGenerateToken);
}

Task<ApiAnswer> PKCEApiDelegate::clearPKCE() {
  return sendResourceRequest(transport_, kClearPKCE);
}
Task<void> PKCEApi::clearPKCE() {
  return completeResourceCall(delegate_.clearPKCE(), kClearPKCE);
}

}  // namespace kalvex::core

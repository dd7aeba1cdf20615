// The loopback client of the PKCE steps of the browser sign-in: challenge, code, token and
// clearing.
#pragma once

#include <string>

#include "core/api/resource_api.h"
#include "core/model/pkce.h"
#include "core/model/seeded_pkce.h"
#include "core/model/tokenized_pkce.h"

namespace kalvex::core {

// Each request method returns the raw ApiAnswer, and the matching _decode method turns a body into
// PKCE, so answers can be handled apart from sending.
class PKCEApiDelegate : public ResourceApiDelegate {
 public:
  using ResourceApiDelegate::ResourceApiDelegate;

  Task<ApiAnswer> getChallenge();
  PKCE getChallenge_decode(const std::string& body);
  Task<ApiAnswer> generateCode(SeededPKCE seed);
  PKCE generateCode_decode(const std::string& body);
  Task<ApiAnswer> generateToken(TokenizedPKCE token);
  PKCE generateToken_decode(const std::string& body);
  // It has no _decode partner, since clearing returns no result.
  Task<ApiAnswer> clearPKCE();
};

// Owns a PKCEApiDelegate built over the transport and offers one awaitable call per step.
class PKCEApi : public ResourceApi<PKCEApiDelegate> {
 public:
  using ResourceApi::ResourceApi;

  Task<PKCE> getChallenge();
  Task<PKCE> generateCode(SeededPKCE seed);
  Task<PKCE> generateToken(TokenizedPKCE token);
  Task<void> clearPKCE();
};

}  // namespace kalvex::core

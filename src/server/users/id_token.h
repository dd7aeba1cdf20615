// ID tokens of the identity provider: JSON Web Tokens in compact serialization, read and
// checked as an OpenID Connect client must before trusting their claims.
//
// Only RS256 is accepted (the identity provider's signing algorithm); "none" and the HMAC
// algorithms, which a client holding no shared secret cannot check, are refused. Failure
// texts never contain the token or any part of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"

namespace kalvex::server {

struct JsonWebToken {
  Json header;              // the first part, a JSON object
  Json claims;              // the middle part, a JSON object
  std::string signedPart;   // header and claims parts as sent, joined by ".": what was signed
  std::string signature;    // the third part, decoded
};

// Splits and decodes a compact token; `what` names it in the failure text.
JsonWebToken parseJsonWebToken(const std::string& token, std::string_view what);

// The expected issuer and audience, and the time to judge expiry by.
struct IdTokenExpectations {
  std::string issuer;    // the identity provider's address; a trailing "/" on either side is ignored
  std::string audience;  // the client identifier
  int64_t nowSeconds = 0;
  std::string nonce;     // the nonce the authorization request carried; empty: none was sent
};

// Checks the signature with the provider's published keys (a JSON Web Key Set), then the
// issuer, the audience, the expiry and the nonce. Throws on the first that fails. A token is
// refused when no nonce was sent, since then nothing ties it to this sign-in.
void verifyIdToken(const JsonWebToken& token, const Json& keySet, const IdTokenExpectations& expected);

// Base64url without padding, decoded; throws on any other character or a bad length.
std::string decodeBase64Url(std::string_view text);

}  // namespace kalvex::server

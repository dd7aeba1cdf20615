/*
 * Checks OpenID Connect ID tokens. parseJsonWebToken splits a compact token into its decoded
 * header and claims, the exact text the signature covers, and the decoded signature. verifyIdToken
 * first checks the RS256 signature against the provider's JSON Web Key Set using OpenSSL. It then
 * checks issuer, audience, authorized party, issue and expiry times, subject and nonce against
 * IdTokenExpectations. Each refusal is logged and thrown through refuse, so the first failed check
 * ends verification.
 */
#include "server/users/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/errors.h"

namespace kalvex::server {

namespace {

// How far ahead of our clock a token's issue time may be: desktop clocks drift.
constexpr int64_t kClockSkewSeconds = 120;

// These are the 64 characters base64url allows. '=' is not among them, so padded input is refused
// and padding is added back during decoding.
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Logged as well as thrown: the caller's answer may not reach anyone who reads it.
[[noreturn]] void refuse(const std::string& why) {
  spdlog::warn("Sign-in refused: the ID token was refused: {}", why);
  throw Exception("The ID token was refused: " + why);
}

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;

Json decodeObject(std::string_view part, std::string_view what) {
  Json value;
  try {
    // Bad base64url, bad JSON and a non-object all end in the same message, which names `what`.
    value = parseJson(decodeBase64Url(part));
  } catch (const std::exception&) {
    value = nullptr;
  }
  if (!value.is_object()) {
    throw Exception("The " + std::string(what) + " is not a JSON Web Token in compact serialization.");
  }
  return value;
}

Bignum bignumOf(const Json& jwk, const char* member) {
  const auto it = jwk.find(member);
  // A missing or non-string member gives a null number. Bad base64url throws, and rsaKeyOf catches
  // that.
  if (it == jwk.end() || !it->is_string()) return nullptr;
  const std::string bytes = decodeBase64Url(it->get<std::string>());
  // The decoded bytes are read as an unsigned big-endian integer, the form JSON Web Keys use for
  // the modulus and exponent.
  return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                          nullptr));
}

// The RSA public key of a JSON Web Key, or none when it is not a usable RSA signing key.
Key rsaKeyOf(const Json& jwk) {
  if (!jwk.is_object() || jwk.value("kty", "") != "RSA") return nullptr;
  // "use" and "alg" are optional in a key, but when present they must name signing and RS256.
  if (jwk.contains("use") && jwk.value("use", "") != "sig") return nullptr;
  if (jwk.contains("alg") && jwk.value("alg", "") != "RS256") return nullptr;
  Bignum n, e;
  try {
    n = bignumOf(jwk, "n");
    e = bignumOf(jwk, "e");
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!n || !e) return nullptr;
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
    return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    return nullptr;
  }
  return Key(key);
}

bool signedBy(const JsonWebToken& token, EVP_PKEY* key) {
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  // The digest covers the signed part exactly as it appeared in the token, not a re-encoding of
  // the decoded header and claims.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(token.signature.data()),
                          token.signature.size(), reinterpret_cast<const unsigned char*>(token.signedPart.data()),
                          token.signedPart.size()) == 1;
}

void checkSignature(const JsonWebToken& token, const Json& keySet) {
  if (token.header.value("alg", "") != "RS256") refuse("its signing algorithm is not RS256.");
  const auto keys = keySet.is_object() ? keySet.find("keys") : keySet.end();
  if (!keySet.is_object() || keys == keySet.end() || !keys->is_array()) {
    refuse("the identity provider published no signing keys.");
  }
  // With a key identifier only that key may have signed; without one any published key may.
  const bool named = token.header.contains("kid");
  for (const Json& jwk : *keys) {
    // Keys that are not objects, or that have a different or missing kid, are skipped when the
    // token names one.
    if (named && (!jwk.is_object() || jwk.value("kid", Json()) != token.header["kid"])) continue;
    Key key = rsaKeyOf(jwk);
    // The first key that verifies ends the search. Keys that cannot be built are passed over
    // rather than refused.
    if (key && signedBy(token, key.get())) return;
  }
  refuse("its signature does not match a signing key of the identity provider.");
}

std::string withoutTrailingSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

void checkClaims(const Json& claims, const IdTokenExpectations& expected) {
  const auto iss = claims.find("iss");
  if (iss == claims.end() || !iss->is_string() ||
      withoutTrailingSlash(iss->get<std::string>()) != withoutTrailingSlash(expected.issuer)) {
    refuse("it was not issued by the identity provider (claim \"iss\").");
  }
  const auto aud = claims.find("aud");
  bool forUs = false;
  // aud may be one string or an array. An array is accepted when any string in it equals our
  // client.
  if (aud != claims.end() && aud->is_string()) forUs = *aud == expected.audience;
  if (aud != claims.end() && aud->is_array()) {
    for (const Json& one : *aud) forUs = forUs || (one.is_string() && one == expected.audience);
  }
  if (!forUs) refuse("it was not issued for this client (claim \"aud\").");
  // With several audiences the authorized party must be named, and be us (OpenID Connect Core 3.1.3.7).
  const auto azp = claims.find("azp");
  // forUs being true means aud exists here, so it can be read safely.
  if (aud->is_array() && aud->size() > 1 && azp == claims.end()) {
    refuse("it has several audiences and names no authorized party (claim \"azp\").");
  }
  if (azp != claims.end() && (!azp->is_string() || *azp != expected.audience)) {
    refuse("it was issued to another party (claim \"azp\").");
  }
  const auto iat = claims.find("iat");
  if (iat == claims.end() || !iat->is_number()) refuse("it carries no issue time (claim \"iat\").");
  // The skew allows issue times up to 120 seconds ahead: with now at 1000, an iat of 1120 passes
  // and 1121 is refused.
  if (iat->get<double>() > static_cast<double>(expected.nowSeconds + kClockSkewSeconds)) {
    refuse("it was issued in the future (claim \"iat\").");
  }
  const auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) refuse("it carries no expiry (claim \"exp\").");
  // Expiry is exclusive: exp equal to now is already expired.
  if (exp->get<double>() <= static_cast<double>(expected.nowSeconds)) refuse("it has expired (claim \"exp\").");
  const auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string() || sub->get<std::string>().empty()) {
    refuse("it names no subject (claim \"sub\").");
  }
  // An empty expected nonce is refused outright, so it can never match a token that carries an
  // empty nonce.
  if (expected.nonce.empty()) refuse("no sign-in nonce was sent for it.");
  const auto nonce = claims.find("nonce");
  if (nonce == claims.end() || !nonce->is_string() || nonce->get<std::string>() != expected.nonce) {
    refuse("it does not carry the nonce of this sign-in (claim \"nonce\").");
  }
}

}  // namespace

std::string decodeBase64Url(std::string_view text) {
  // A lone trailing character cannot complete a byte, so a length of 4k+1 is never valid
  // base64url.
  if (text.size() % 4 == 1) throw FormatError("Not base64url text.");
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    if (kBase64UrlAlphabet.find(c) == std::string_view::npos) throw FormatError("Not base64url text.");
    standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  // Adds the padding EVP_DecodeBlock expects: 3 characters get one '=', 2 get two, and a multiple
  // of 4 gets none.
  const size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  // Three bytes for each 4-character block, plus one spare.
  std::vector<unsigned char> bytes(standard.size() / 4 * 3 + 1);
  const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                     static_cast<int>(standard.size()));
  if (length < 0) throw FormatError("Not base64url text.");
  // EVP_DecodeBlock counts padded positions as zero bytes. A 3-character input decodes to 3 bytes,
  // and dropping 1 for its padding keeps 2.
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(length) - padding);
}

JsonWebToken parseJsonWebToken(const std::string& token, std::string_view what) {
  const size_t first = token.find('.');
  const size_t second = first == std::string::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required. Zero, one or three or more all fail here with the same message.
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
    throw Exception("The " + std::string(what) + " is not a JSON Web Token in compact serialization.");
  }
  JsonWebToken parsed;
  parsed.header = decodeObject(std::string_view(token).substr(0, first), what);
  parsed.claims = decodeObject(std::string_view(token).substr(first + 1, second - first - 1), what);
  // The signature covers the header and claims exactly as they appear in the token, up to but not
  // including the second dot.
  parsed.signedPart = token.substr(0, second);
  try {
    // Only the signature's decoding is caught here; decodeObject already turns bad header or
    // claims into the same message.
    parsed.signature = decodeBase64Url(std::string_view(token).substr(second + 1));
  } catch (const std::exception&) {
    throw Exception("The " + std::string(what) + " is not a JSON Web Token in compact serialization.");
  }
  return parsed;
}

void verifyIdToken(const JsonWebToken& token, const Json& keySet, const IdTokenExpectations& expected) {
  // The signature is checked first, so a token whose signature fails is refused for that reason
  // even when its claims would also fail.
  checkSignature(token, keySet);
  checkClaims(token.claims, expected);
}

}  // namespace kalvex::server

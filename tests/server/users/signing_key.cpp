/*
 * Creates an RSA key with OpenSSL, publishes its public half as a JSON Web Key and signs JSON
 * claims into RS256 compact tokens. The key's published numbers and each token segment all go
 * through encodeBase64Url, the unpadded URL-safe base64 form; the key is freed in the destructor.
 */
#include "server/users/signing_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <vector>

namespace kalvex::server::testing {

struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
};

std::string encodeBase64Url(const std::string& bytes) {
  // Four output characters per three input bytes, rounded up, plus one for the terminator
  // EVP_EncodeBlock writes: 5 bytes give 4*((5+2)/3)+1 = 9.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  std::string text(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

namespace {

// Minimal big-endian bytes of the named parameter, then base64url; throws when the key lacks it.
std::string bignumParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("no key parameter");
  std::string bytes(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return encodeBase64Url(bytes);
}

}  // namespace

SigningKey::SigningKey(std::string kid) : kid_(std::move(kid)), impl_(std::make_unique<Impl>()) {
  impl_->key = EVP_RSA_gen(2048);
  if (!impl_->key) throw std::runtime_error("RSA key generation failed");
}

SigningKey::~SigningKey() { EVP_PKEY_free(impl_->key); }

Json SigningKey::jwk() const {
  return {{"kty", "RSA"},
          {"kid", kid_},
          {"use", "sig"},
          {"alg", "RS256"},
          {"n", bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_N)},
          {"e", bignumParam(impl_->key, OSSL_PKEY_PARAM_RSA_E)}};
}

std::string SigningKey::sign(const Json& claims, Json header) const {
  if (!header.contains("alg")) header["alg"] = "RS256";
  if (!header.contains("kid")) header["kid"] = kid_;
  if (!header.contains("typ")) header["typ"] = "JWT";
  // Null entries are removed, so passing {"typ", nullptr} leaves typ out of the header instead of
  // defaulting it.
  for (auto it = header.begin(); it != header.end();) it = it->is_null() ? header.erase(it) : std::next(it);
  const std::string input = encodeBase64Url(header.dump()) + "." + encodeBase64Url(claims.dump());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, impl_->key);
  // The first call, with no buffer, asks for the largest signature length; the second writes it
  // and sets the real length, to which the string is then cut.
  EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  std::string signature(length, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(input.data()), input.size());
  EVP_MD_CTX_free(ctx);
  signature.resize(length);
  return input + "." + encodeBase64Url(signature);
}

}  // namespace kalvex::server::testing

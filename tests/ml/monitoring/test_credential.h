// A service-account credential made for tests, with a fresh RSA key, and the check of the
// assertions signed with it.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"

namespace kalvex::testing {

struct TestKey {
  std::string privatePem;
  std::shared_ptr<EVP_PKEY> key;
};

inline const TestKey& testKey() {
  static const TestKey made = [] {
    std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free_all);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return TestKey{std::string(data, static_cast<size_t>(size)), key};
  }();
  return made;
}

inline std::string credentialJson(const std::string& tokenUri) {
  return Json{{"type", "service_account"},
              {"project_id", "proj-1"},
              {"private_key_id", "0123456789abcdef0123456789abcdef01234567"},
              {"private_key", testKey().privatePem},
              {"client_email", "monitor@proj-1.example"},
              {"client_id", "123456789012345678901"},
              {"auth_uri", "http://127.0.0.1:1/auth"},
              {"token_uri", tokenUri},
              {"auth_provider_x509_cert_url", "http://127.0.0.1:1/certs"},
              {"client_x509_cert_url", "http://127.0.0.1:1/cert"}}
      .dump();
}

inline std::string fromBase64Url(std::string text) {
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text += '=';
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  while (!out.empty() && out.back() == '\0') out.pop_back();  // padding bytes
  return out;
}

struct CheckedAssertion {
  bool signatureValid = false;
  Json header;
  Json claims;
};

// Splits a JWT, verifies its RS256 signature with the test key and decodes its two parts.
inline CheckedAssertion checkAssertion(const std::string& jwt) {
  CheckedAssertion checked;
  const size_t first = jwt.find('.'), second = jwt.rfind('.');
  if (first == std::string::npos || second == first) return checked;
  const std::string signingInput = jwt.substr(0, second);
  std::string signature = jwt.substr(second + 1);
  for (char& c : signature) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (signature.size() % 4 != 0) signature += '=';
  std::vector<unsigned char> raw(signature.size());
  int n = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(signature.data()),
                          static_cast<int>(signature.size()));
  if (n < 0) return checked;
  n -= static_cast<int>(std::count(signature.end() - 2, signature.end(), '='));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, testKey().key.get());
  checked.signatureValid = EVP_DigestVerify(context.get(), raw.data(), static_cast<size_t>(n),
                                            reinterpret_cast<const unsigned char*>(signingInput.data()),
                                            signingInput.size()) == 1;
  checked.header = Json::parse(fromBase64Url(jwt.substr(0, first)));
  checked.claims = Json::parse(fromBase64Url(jwt.substr(first + 1, second - first - 1)));
  return checked;
}

}  // namespace kalvex::testing

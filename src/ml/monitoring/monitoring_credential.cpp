/*
 * Turns a service-account key file into a ServiceAccountCredential and signs the JWT assertion
 * that is exchanged for a warehouse token. parseServiceAccountCredential checks the JSON and picks
 * out the five fields used here. signServiceAccountAssertion base64url-encodes header and claims
 * and signs the pair with the key's RSA private key. tokenRequestBody wraps the result as a form
 * body. No error message quotes the key text.
 */
#include "ml/monitoring/monitoring_credential.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "common/errors.h"
#include "common/json.h"

namespace ml {
namespace {

std::string base64Url(const unsigned char* data, size_t size) {
  // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a NUL, so one extra byte is
  // reserved; for 5 bytes that is 4*((5+2)/3)+1 = 9.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  // The return value counts only the encoded characters, 8 for 5 bytes; one of them is '='
  // padding, which the loop strips to leave 7.
  out.resize(static_cast<size_t>(written));
  while (!out.empty() && out.back() == '=') out.pop_back();
  // Maps standard base64 to the URL-safe alphabet used in JWT segments.
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::string base64Url(const std::string& text) {
  return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string requiredText(const kalvex::Json& json, const char* key) {
  auto it = json.find(key);
  // An empty string counts as missing, so every returned field is non-empty.
  if (it == json.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw kalvex::Exception(std::string("Warehouse credential lacks \"") + key + "\"");
  }
  return it->get<std::string>();
}

}  // namespace

std::string ServiceAccountCredential::toString() const {
  return "ServiceAccountCredential[projectId=" + projectId + ", privateKeyId=********, privateKey=********, "
         "clientEmail=" + clientEmail + ", tokenUri=" + tokenUri + "]";
}

ServiceAccountCredential parseServiceAccountCredential(const std::string& text) {
  kalvex::Json json;
  try {
    json = kalvex::parseJson(text);
  } catch (const std::exception&) {
    throw kalvex::Exception("Warehouse credential is not JSON");
  }
  if (!json.is_object()) throw kalvex::Exception("Warehouse credential is not a JSON object");
  if (requiredText(json, "type") != "service_account") {
    throw kalvex::Exception("Warehouse credential is not a service-account key");
  }
  return {requiredText(json, "project_id"), requiredText(json, "private_key_id"), requiredText(json, "private_key"),
          requiredText(json, "client_email"), requiredText(json, "token_uri")};
}

std::string signServiceAccountAssertion(const ServiceAccountCredential& credential, const std::string& audience,
                                        std::chrono::system_clock::time_point now) {
  // iat and exp are whole seconds since the epoch; exp is one hour later.
  const auto issued = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  kalvex::Json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", credential.privateKeyId}};
  kalvex::Json claims = {{"iss", credential.clientEmail},
                         {"scope", kWarehouseScope},
                         {"aud", audience},
                         {"iat", issued},
                         {"exp", issued + 3600}};
  const std::string signingInput = base64Url(header.dump()) + "." + base64Url(claims.dump());

  std::unique_ptr<BIO, void (*)(BIO*)> bio(
      BIO_new_mem_buf(credential.privateKeyPem.data(), static_cast<int>(credential.privateKeyPem.size())),
      BIO_free_all);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  // The header promises RS256, so a key of any other type is refused.
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
    throw kalvex::Exception("Warehouse credential holds no readable RSA private key");
  }
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The first EVP_DigestSign has no buffer and only reports the largest signature size; the second
  // writes the signature and sets size to its actual length.
  size_t size = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(signingInput.data()),
                     signingInput.size()) != 1) {
    throw kalvex::Exception("Signing the warehouse assertion failed");
  }
  std::vector<unsigned char> signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size,
                     reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1) {
    throw kalvex::Exception("Signing the warehouse assertion failed");
  }
  return signingInput + "." + base64Url(signature.data(), size);
}

std::string tokenRequestBody(const std::string& assertion) {
  // The assertion is base64url text and dots, safe in a form value as it stands.
  return "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=" + assertion;
}

}  // namespace ml

/*
 * Builds the Authorization header value for the two scheme kinds, base64-encoding the basic user
 * name and an empty password with OpenSSL.
 */
#include "core/api/auth_scheme.h"

#include <openssl/evp.h>

#include <vector>

namespace kalvex::core {

namespace {
std::string base64(const std::string& bytes) {
  // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes:
  // for 5 bytes, 4*((5+2)/3)+1 = 9.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}
}  // namespace

AuthScheme AuthScheme::bearer(std::optional<std::string> token) { return {Kind::kBearer, std::move(token)}; }
AuthScheme AuthScheme::basic(std::optional<std::string> userName) { return {Kind::kBasic, std::move(userName)}; }

std::optional<std::string> AuthScheme::authorization() const {
  if (!value_) return std::nullopt;
  if (kind_ == Kind::kBearer) return "Bearer " + *value_;
  return "Basic " + base64(*value_ + ":");
}

}  // namespace kalvex::core

// An RSA key that signs ID tokens the way the identity provider does (RS256), and publishes
// its public half as a JSON Web Key.
#pragma once

#include <memory>
#include <string>

#include "common/json.h"

namespace kalvex::server::testing {

class SigningKey {
 public:
  explicit SigningKey(std::string kid);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // {"kty": "RSA", "kid", "use": "sig", "alg": "RS256", "n", "e"}
  Json jwk() const;
  // A compact token over the header (given "alg" and "kid" unless it names its own) and claims.
  std::string sign(const Json& claims, Json header = Json::object()) const;

 private:
  struct Impl;
  std::string kid_;
  std::unique_ptr<Impl> impl_;
};

std::string encodeBase64Url(const std::string& bytes);

}  // namespace kalvex::server::testing

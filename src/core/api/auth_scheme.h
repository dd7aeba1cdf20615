// Authentication schemes a transport can hold by name.
//
// bearer: "Authorization: Bearer <token>" while a token is set, nothing otherwise.
// basic:  "Authorization: Basic base64(<user>:)" while a user name is set (the password is
//         always empty), nothing otherwise.
#pragma once

#include <optional>
#include <string>

namespace kalvex::core {

class AuthScheme {
 public:
  static AuthScheme bearer(std::optional<std::string> token);
  static AuthScheme basic(std::optional<std::string> userName);

  // The "Authorization" value this scheme adds, if any.
  std::optional<std::string> authorization() const;

 private:
  enum class Kind { kBearer, kBasic };
  AuthScheme(Kind kind, std::optional<std::string> value) : kind_(kind), value_(std::move(value)) {}
  Kind kind_;
  std::optional<std::string> value_;
};

}  // namespace kalvex::core

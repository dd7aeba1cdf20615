// The sign-in state the service pushes to the desktop ("auth_state"), as the tray shows it.
//
// Lives on the UI thread: written only there, observers run there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kalvex::host {

struct AuthState {
  bool signedIn = false;
  std::string email;
  std::string appVersion = "0.0.0";
  std::string port;

  bool operator==(const AuthState&) const = default;
};

// The four values of an "auth_state" call: "signedIn" a boolean, "email", "appVersion" and
// "port" texts; other keys are ignored. Nothing when the arguments are not such a map, a key is
// missing or a value has another type (the port as a number, "true" as a text).
std::optional<AuthState> parseAuthState(const Json& arguments);

class SignedInModel {
 public:
  const AuthState& state() const { return state_; }

  // Replaces all four values, then tells every observer.
  void update(const AuthState& state);
  void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

 private:
  AuthState state_;
  std::vector<std::function<void()>> observers_;
};

}  // namespace kalvex::host

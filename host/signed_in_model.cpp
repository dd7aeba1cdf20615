/*
 * Turns an "auth_state" call's arguments into an AuthState and holds the current state with its
 * observers; update stores the state before notifying, so each observer reads the new values
 * through state().
 */
#include "host/signed_in_model.h"

namespace kalvex::host {

std::optional<AuthState> parseAuthState(const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const Json* {
    auto found = arguments.find(key);
    // A present key whose value is not a string counts as missing.
    return found != arguments.end() && found->is_string() ? &*found : nullptr;
  };
  auto signedIn = arguments.find("signedIn");
  const Json* email = text("email");
  const Json* appVersion = text("appVersion");
  const Json* port = text("port");
  if (signedIn == arguments.end() || !signedIn->is_boolean() || !email || !appVersion || !port) {
    return std::nullopt;
  }
  return AuthState{signedIn->get<bool>(), email->get<std::string>(), appVersion->get<std::string>(),
                   port->get<std::string>()};
}

void SignedInModel::update(const AuthState& state) {
  state_ = state;
  // A copy: an observer may add another.
  const auto observers = observers_;
  // Observers added during this loop first run on the next update.
  for (const auto& observer : observers) observer();
}

}  // namespace kalvex::host

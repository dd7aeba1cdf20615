/*
 * Constructs the one State on first use and seeds each subject with its empty value.
 */
#include "server/runtime/state.h"

namespace kalvex::server {

State::State() {
  pkce.emit(nullptr);
  user.emit(std::nullopt);
  connectivity.emit(std::nullopt);
}

State& State::instance() {
  static State state;
  return state;
}

}  // namespace kalvex::server

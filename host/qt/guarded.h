// Every slot of the desktop runs through guarded(): nothing thrown ever leaves a slot into Qt's
// event loop; the failure is logged instead.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "service/logger.h"

namespace kalvex::face {

template <class F>
auto guarded(F f) {
  return [f = std::move(f)](auto&&... args) mutable {
    try {
      // Signal arguments the action does not take are dropped.
      if constexpr (std::is_invocable_v<F&, decltype(args)...>) {
        f(std::forward<decltype(args)>(args)...);
      } else {
        f();
      }
    } catch (const std::exception& e) {
      service::logger().error("A desktop action failed", e);
    } catch (...) {
      service::logger().error("A desktop action failed");
    }
  };
}

}  // namespace kalvex::face

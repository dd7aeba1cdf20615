// A compile-time list of types, walked by generic code (the type-name registry, table tests).
#pragma once

#include <cstddef>

namespace kalvex::record {

template <class... Ts>
struct TypeList {
  static constexpr size_t size = sizeof...(Ts);
};

// Calls f.template operator()<T>() for each type of the list, in order.
template <class... Ts, class F>
void forEachType(TypeList<Ts...>, F&& f) {
  (f.template operator()<Ts>(), ...);
}

}  // namespace kalvex::record

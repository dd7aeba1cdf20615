// Comparison of secrets (tokens, keys, sign-in states) whose time tells nothing of how much of a
// guess was right.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvex {

// Equal sizes and bytes; every byte is looked at whatever the first difference.
inline bool equalInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ = differ | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return differ == 0;
}

}  // namespace kalvex

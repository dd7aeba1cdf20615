// Decimal digits appended by hand: dates and log lines are written for every record and request,
// and snprintf was a good part of that.
#pragma once

#include <cstdint>
#include <string>

namespace kalvex {

// The decimal digits of `value`, at least `width` of them (zeros in front).
inline void appendDigits(std::string& out, uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace kalvex

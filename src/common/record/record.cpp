/*
 * Gives a Number's text: integers as plain digits, fractions in shortest round-trip form, always
 * with a fraction mark.
 */
#include "common/record/record.h"

#include <charconv>

namespace kalvex::record {

std::string numberText(const Number& n) {
  if (n.isInteger()) return std::to_string(n.asInteger());
  double d = n.asDouble();
  // Named here, so that to_chars never sees them.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, res.ptr);
  // A fraction always shows as one: 3.0, not 3.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace kalvex::record

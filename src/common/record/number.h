// A JSON number that remembers whether it was written as an integer or a fraction.
#pragma once

#include <cstdint>
#include <variant>

namespace kalvex::record {

class Number {
 public:
  Number() : v_(int64_t{0}) {}
  Number(int64_t v) : v_(v) {}                        // NOLINT: implicit by design
  Number(int v) : v_(static_cast<int64_t>(v)) {}      // NOLINT
  Number(double v) : v_(v) {}                         // NOLINT

  bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
  int64_t asInteger() const { return isInteger() ? std::get<int64_t>(v_) : static_cast<int64_t>(std::get<double>(v_)); }
  double asDouble() const { return isInteger() ? static_cast<double>(std::get<int64_t>(v_)) : std::get<double>(v_); }

  // By numeric value: 3 == 3.0.
  friend bool operator==(const Number& a, const Number& b) {
    if (a.isInteger() && b.isInteger()) return a.asInteger() == b.asInteger();
    return a.asDouble() == b.asDouble();
  }

 private:
  std::variant<int64_t, double> v_;
};

}  // namespace kalvex::record

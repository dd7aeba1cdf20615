// An optional integer that every assignment keeps within [Lo, Hi]. Values that come from a file
// are stored as they are (`unclamped`), so a read and a rewrite change nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kalvex::host {

template <int64_t Lo, int64_t Hi>
class Clamped {
 public:
  Clamped() = default;
  static Clamped unclamped(std::optional<int64_t> value) {
    Clamped c;
    c.value_ = value;
    return c;
  }

  Clamped& operator=(std::optional<int64_t> value) {
    value_ = value ? std::optional<int64_t>(std::clamp(*value, Lo, Hi)) : std::nullopt;
    return *this;
  }
  Clamped& operator=(int64_t value) { return *this = std::optional<int64_t>(value); }

  bool has_value() const { return value_.has_value(); }
  int64_t operator*() const { return *value_; }
  std::optional<int64_t> get() const { return value_; }
  bool operator==(const Clamped&) const = default;
  bool operator==(std::optional<int64_t> other) const { return value_ == other; }

 private:
  std::optional<int64_t> value_;
};

}  // namespace kalvex::host

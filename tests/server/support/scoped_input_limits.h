// The request bounds in force for one test, restored afterwards.
#pragma once

#include "server/runtime/input_limits.h"

namespace kalvex::server::testing {

class ScopedInputLimits {
 public:
  explicit ScopedInputLimits(const InputLimits& limits) : saved_(InputLimits::current()) {
    InputLimits::configure(limits);
  }
  ~ScopedInputLimits() { InputLimits::configure(saved_); }
  ScopedInputLimits(const ScopedInputLimits&) = delete;
  ScopedInputLimits& operator=(const ScopedInputLimits&) = delete;

 private:
  InputLimits saved_;
};

}  // namespace kalvex::server::testing

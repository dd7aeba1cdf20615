// Failure kinds of the classification subsystem. Argument and state errors are misuse or shape
// faults (the Error family); a library that cannot be opened is an expected failure (Exception).
#pragma once

#include "common/errors.h"

namespace kalvex::ml {

// A value of the wrong shape, kind or size was handed over.
class ArgumentError : public Error {
 public:
  using Error::Error;
};

// The object is not in a state that allows the call (not allocated, already deleted, not booted).
class StateError : public Error {
 public:
  using Error::Error;
};

// An element type the conversion does not handle.
class UnsupportedOperationError : public Error {
 public:
  using Error::Error;
};

// Bytes that end inside an element.
class RangeError : public Error {
 public:
  using Error::Error;
};

}  // namespace kalvex::ml

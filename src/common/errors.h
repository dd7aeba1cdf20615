// Failure kinds of reading and writing data.
//
// Two families: the expected failures of reading data (Exception: deserialization, format, API)
// and programming or shape errors (Error: type, field-not-set). Callers that turn failures into
// API answers catch Exception and let Error pass.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/json.h"

namespace kalvex {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required key missing or null, or a required enumeration value without translation.
// The object being read stays available through object(); the message never prints it,
// because request bodies can hold secrets.
class DeserializationError : public Exception {
 public:
  DeserializationError(std::string message, Json object)
      : Exception(std::move(message)), object_(std::move(object)) {}
  const Json& object() const { return object_; }

 private:
  Json object_;
};

// A number or date text that does not parse, or JSON text that is not JSON.
class FormatError : public Exception {
 public:
  using Exception::Exception;
};

// A failed API call: a status code, a message and the failure it wraps (if any).
class ApiError : public Exception {
 public:
  ApiError(int code, std::string message, std::exception_ptr inner = nullptr)
      : Exception(message), code_(code), message_(std::move(message)), inner_(std::move(inner)) {}
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::exception_ptr& inner() const { return inner_; }

 private:
  int code_;
  std::string message_;
  std::exception_ptr inner_;
};

// A JSON value of another kind than the field needs.
class TypeError : public Error {
 public:
  using Error::Error;
};

// A required field of a record that was read from null, read later.
class FieldNotSetError : public Error {
 public:
  using Error::Error;
};

}  // namespace kalvex

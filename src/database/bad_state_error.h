// Failures of reading rows: a select read as one row that holds none or several, and a stored
// row that cannot be read as its record.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvex::database {

// Text form "Bad state: " followed by the reason, e.g. "Bad state: No element".
class BadStateError : public std::runtime_error {
 public:
  explicit BadStateError(const std::string& reason) : std::runtime_error("Bad state: " + reason), reason_(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A NOT NULL column holding NULL, a date-time that is not an integer, a number that is not one.
class RowReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kalvex::database

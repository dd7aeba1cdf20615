// Failures raised by the facades and the packaging, and the text form of a caught failure.
//
// A facade that wraps a failure writes a fixed prefix followed by the caught failure's text
// form. An error the service raises itself with message M has the text form "Exception: M";
// any other failure (a database read, the system) shows its own message. A failure that answers
// for itself (common/answered_failure.h) is never wrapped: it keeps its type, status and text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "common/answered_failure.h"
#include "common/errors.h"

namespace kalvex::storage {

class FacadeError : public Exception {
 public:
  using Exception::Exception;
};

// The storage mode is not "LOCAL".
class StorageModeError : public FacadeError {
 public:
  using FacadeError::FacadeError;
};

// A row that a link names is not among the asset's rows ("Bad state: No element").
class NoElementError : public FacadeError {
 public:
  NoElementError() : FacadeError("Bad state: No element") {}
};

inline constexpr std::string_view kLocalMode = "LOCAL";

// Exactly "LOCAL" is served; anything else, other letter cases included, fails with `refusal`.
inline void requireLocal(std::string_view mode, std::string_view refusal) {
  if (mode != kLocalMode) throw StorageModeError(std::string(refusal));
}

std::string textForm(const std::exception& e);
std::string textForm(const std::exception_ptr& e);

// Runs body; a failure becomes FacadeError(prefix + its text form), except one that answers for
// itself (a damaged or busy store, a full disk), which passes as it is.
template <class F>
auto wrapFailure(std::string_view prefix, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    rethrowIfAnswered();
    throw FacadeError(std::string(prefix) + textForm(e));
  }
}

}  // namespace kalvex::storage

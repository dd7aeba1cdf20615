// A failure that is no fault of the service's own code: a request refused for what it asks,
// another program's lock on the store, a full disk, a damaged store or content file. The
// outermost error middleware answers it with its own status and message, without a crash
// report; handlers that answer their own failures let it pass.
//
// Mixed into an exception class beside its std::exception base:
//   class StoreBusyError : public SqliteError, public AnsweredFailure { ... AnsweredFailure(503) ... };
//   catch (const AnsweredFailure& f) { answer(f.status(), f.message()); }
//
// A handler that catches every failure to answer it in its own words ("not found", a generic
// failure) or to wrap it calls rethrowIfAnswered() first in its catch:
//   catch (const std::exception&) { rethrowIfAnswered(); co_return notFound(); }
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace kalvex {

class AnsweredFailure {
 public:
  virtual ~AnsweredFailure() = default;
  int status() const { return status_; }
  // The answer's text: the one given apart, else the exception's own message.
  std::string message() const {
    if (message_) return *message_;
    const auto* self = dynamic_cast<const std::exception*>(this);
    return self ? self->what() : std::string();
  }

 protected:
  explicit AnsweredFailure(int status, std::optional<std::string> message = std::nullopt)
      : status_(status), message_(std::move(message)) {}
  AnsweredFailure(const AnsweredFailure&) = default;
  AnsweredFailure& operator=(const AnsweredFailure&) = default;

 private:
  int status_;
  std::optional<std::string> message_;
};

// Only inside a catch block: rethrows the failure being handled when it is an AnsweredFailure,
// and returns otherwise. A damaged store, another program's lock or a full disk then reaches the
// client as what it is, never as an unknown record or a failure of the handler's own: a plug-in
// told "not found" may drop that record for good.
inline void rethrowIfAnswered() {
  try {
    throw;
  } catch (const AnsweredFailure&) {
    throw;
  } catch (...) {
  }
}

}  // namespace kalvex

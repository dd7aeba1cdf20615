// A failure that is no fault of the service's own code: a request refused for what it asks,
// another program's lock on the store, a full disk, a damaged content file. The outermost error
// middleware answers it with its own status and message, without a crash report; handlers that
// answer their own failures let it pass.
//
// Mixed into an exception class beside its std::exception base:
//   class StoreBusyError : public SqliteError, public AnsweredFailure { ... AnsweredFailure(503) ... };
//   catch (const AnsweredFailure& f) { answer(f.status(), f.message()); }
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

}  // namespace kalvex

// A request refused for what it asks, answered with its own status and a short message instead
// of a 500: the error middleware answers it without a crash report, and handlers that answer
// their own failures let it pass.
#pragma once

#include <string>

#include "common/answered_failure.h"
#include "common/errors.h"

namespace kalvex::server {

class RequestRefused : public Exception, public AnsweredFailure {
 public:
  RequestRefused(int status, std::string message) : Exception(std::move(message)), AnsweredFailure(status) {}
};

}  // namespace kalvex::server

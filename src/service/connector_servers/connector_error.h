// A connector request that is refused with a clear answer: a status and a reason, sent as
// {"error": "<reason>"}. Reasons are fixed texts of the service, never the request's content.
#pragma once

#include <stdexcept>
#include <string>

#include "server/http/response.h"

namespace kalvex::service {

class ConnectorError : public std::runtime_error {
 public:
  ConnectorError(int status, const std::string& reason) : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }
  server::Response answer() const { return server::Response::json(status_, Json{{"error", what()}}); }

 private:
  int status_;
};

// 400 for a body the route cannot use.
inline ConnectorError badInput(const std::string& reason) { return ConnectorError(400, reason); }

}  // namespace kalvex::service

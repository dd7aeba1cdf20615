// The outgoing HTTP the warehouse monitoring needs: a POST with a time limit, answered on the
// caller's executor, every failure given as a value. Tests and the composition root may put
// another client behind it; the default is the service's shared HTTP client.
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ml {

struct MonitoringHttpRequest {
  std::string url;
  std::string contentType;
  std::string body;
  // Extra headers. May hold a bearer token: never logged.
  std::vector<std::pair<std::string, std::string>> headers;
  // Bounds the whole exchange, connection included.
  std::chrono::milliseconds timeout{1000};
};

struct MonitoringHttpAnswer {
  long status = 0;
  std::string body;
  // Why no answer came (connection refused, time up); empty when one did.
  std::string failure;

  bool answered() const { return failure.empty(); }
};

class MonitoringHttp {
 public:
  virtual ~MonitoringHttp() = default;
  // Never throws: a request without an answer in time comes back with `failure` set.
  virtual boost::asio::awaitable<MonitoringHttpAnswer> post(MonitoringHttpRequest request) = 0;
};

// The service's shared HTTP client (libcurl on a worker; the answer resumes the caller on its
// own executor).
std::shared_ptr<MonitoringHttp> makeMonitoringHttp();

}  // namespace ml

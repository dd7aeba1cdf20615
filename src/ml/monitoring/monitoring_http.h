// The outgoing HTTP the warehouse monitoring needs: a POST with a time limit, answered on the
// caller's executor. Kept this narrow so that any client of the service can stand behind it.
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
  // Extra header lines ("Name: value"). May hold a bearer token: never logged.
  std::vector<std::string> headers;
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

// libcurl on a small pool of worker threads; the answer resumes the caller on its own executor.
std::shared_ptr<MonitoringHttp> makeCurlMonitoringHttp();

}  // namespace ml

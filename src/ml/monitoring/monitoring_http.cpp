/*
 * Adapts the service's shared HTTP client to MonitoringHttp: the request becomes a POST with its
 * time limit, Content-Type is added after the caller's headers, and any exception from sending is
 * caught and returned as `failure`, so post does not throw.
 */
#include "ml/monitoring/monitoring_http.h"

#include "core/api/http/http_client.h"

namespace ml {
namespace {

class SharedClientMonitoringHttp : public MonitoringHttp {
 public:
  boost::asio::awaitable<MonitoringHttpAnswer> post(MonitoringHttpRequest request) override {
    kalvex::core::HttpRequest http{.method = "POST",
                                   .url = std::move(request.url),
                                   .headers = std::move(request.headers),
                                   .body = std::move(request.body),
                                   .timeout = request.timeout};
    http.headers.emplace_back("Content-Type", std::move(request.contentType));
    MonitoringHttpAnswer answer;
    try {
      kalvex::core::HttpAnswer got = co_await kalvex::core::HttpClient::shared().send(std::move(http));
      // Status and body are set only when send returns; after an exception they keep 0 and empty.
      answer.status = got.status;
      answer.body = std::move(got.body);
    } catch (const std::exception& e) {
      answer.failure = e.what();
    }
    co_return answer;
  }
};

}  // namespace

std::shared_ptr<MonitoringHttp> makeMonitoringHttp() { return std::make_shared<SharedClientMonitoringHttp>(); }

}  // namespace ml

/*
 * Offers a MonitoringHttp that runs each POST with blocking libcurl calls on a two-thread pool and
 * resumes the awaiting coroutine on its own executor. post puts the request in a shared pointer
 * and starts PerformInitiation, which posts perform to a worker and then posts the answer back to
 * the handler's executor. A work guard keeps that executor's loop alive meanwhile. Failures,
 * whether thrown or reported by libcurl, become an answer with failure set.
 */
#include <utility>

#include <curl/curl.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <mutex>

#include "ml/monitoring/monitoring_http.h"

namespace ml {
namespace {

namespace asio = boost::asio;

size_t appendBody(char* data, size_t size, size_t count, void* target) {
  // libcurl aborts the transfer when the return differs from size*count, so the full length is
  // returned.
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Blocking; runs on a worker thread. The failure text names the failure, never the request.
MonitoringHttpAnswer perform(const MonitoringHttpRequest& request) {
  static std::once_flag globalInit;
  // curl_global_init is not thread-safe, so it runs once before any handle, even if both workers
  // start together.
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {0, "", "HTTP client unavailable"};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
  for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);

  MonitoringHttpAnswer answer;
  const auto timeout = static_cast<long>(request.timeout.count());
  curl_easy_setopt(curl.get(), CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS; the body lives in the request, which outlives
  // curl_easy_perform.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout);
  // One limit bounds both connecting and the whole transfer.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, timeout);
  // Stops libcurl from using signals for its timeouts, which do not suit worker threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) return {0, "", std::string("HTTP request failed: ") + curl_easy_strerror(code)};
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

asio::thread_pool& workers() {
  // At most two requests block at once; further ones queue on the pool.
  static asio::thread_pool pool(2);
  return pool;
}

// Runs the request on a worker and hands the answer to the caller's executor. A named
// initiation and no coroutine of our own: GCC 12 destroys lambda temporaries held in a
// co_await expression twice.
struct PerformInitiation {
  std::shared_ptr<const MonitoringHttpRequest> request;

  template <typename Handler>
  void operator()(Handler handler) const {
    auto executor = asio::get_associated_executor(handler);
    // Keeps the caller's loop running while the request is away on a worker.
    auto work = asio::make_work_guard(executor);
    asio::post(workers(), [request = request, handler = std::move(handler), executor, work = std::move(work)]() mutable {
      MonitoringHttpAnswer answer;
      try {
        answer = perform(*request);
      } catch (const std::exception& e) {
        answer.failure = e.what();
      }
      // The handler must resume on the caller's executor, not on the worker, so the answer is
      // posted back.
      asio::post(executor, [handler = std::move(handler), answer = std::move(answer)]() mutable {
        std::move(handler)(std::move(answer));
      });
      // Released only after the answer is posted, so the caller's loop cannot run out of work in
      // between.
      work.reset();
    });
  }
};

class CurlMonitoringHttp : public MonitoringHttp {
 public:
  asio::awaitable<MonitoringHttpAnswer> post(MonitoringHttpRequest request) override {
    return asio::async_initiate<decltype(asio::use_awaitable), void(MonitoringHttpAnswer)>(
        PerformInitiation{std::make_shared<const MonitoringHttpRequest>(std::move(request))}, asio::use_awaitable);
  }
};

}  // namespace

std::shared_ptr<MonitoringHttp> makeCurlMonitoringHttp() { return std::make_shared<CurlMonitoringHttp>(); }

}  // namespace ml

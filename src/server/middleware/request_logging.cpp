#include "server/middleware/request_logging.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

long long millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

// Only method and path are logged: queries and bodies can carry codes and tokens.
Task<Response> logged(const Handler& inner, Request& request) {
  auto start = std::chrono::steady_clock::now();
  std::exception_ptr failure;
  try {
    Response answer = co_await inner(request);
    spdlog::info("{} {} -> {} ({} ms)", request.method(), request.path(), answer.status(), millisSince(start));
    co_return answer;
  } catch (const HijackSignal&) {
    spdlog::info("{} {} -> upgraded ({} ms)", request.method(), request.path(), millisSince(start));
    throw;
  } catch (const std::exception& e) {
    spdlog::error("{} {} failed ({} ms): {}", request.method(), request.path(), millisSince(start), e.what());
    failure = std::current_exception();
  } catch (...) {
    spdlog::error("{} {} failed ({} ms)", request.method(), request.path(), millisSince(start));
    failure = std::current_exception();
  }
  std::rethrow_exception(failure);
}

}  // namespace

Middleware requestLogging() {
  return [](Handler inner) -> Handler {
    return [inner = std::move(inner)](Request& request) { return logged(inner, request); };
  };
}

}  // namespace kalvex::server

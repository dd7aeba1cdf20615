#include "server/middleware/request_logging.h"

#include <cstdio>

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

std::string target(std::string_view path, std::string_view query) {
  std::string out(path);
  if (!query.empty()) out += "?" + maskedQuery(query);
  return out;
}

// Local wall-clock time in ISO form without a zone: "2024-01-02T03:04:05.678".
std::string localIso(DateTime time) {
  std::string text = time.toLocal().toText();
  if (const size_t blank = text.find(' '); blank != std::string::npos) text[blank] = 'T';
  return text;
}

std::string padLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string padRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

struct Timing {
  DateTime start = DateTime::now().toLocal();
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
  std::chrono::microseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - clock);
  }
};

Task<Response> logged(const Handler& inner, Request& request) {
  const Timing timing;
  std::exception_ptr failure;
  std::string failureText = "unknown failure";
  try {
    Response answer = co_await inner(request);
    if (spdlog::should_log(spdlog::level::debug))
      spdlog::debug(requestLogLine(timing.start, timing.elapsed(), request.method(), answer.status(), request.path(),
                                 request.query()));
    co_return answer;
  } catch (const HijackSignal&) {
    // A websocket hand-over is not a failure.
    throw;
  } catch (const std::exception& e) {
    failureText = e.what();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  spdlog::error(requestFailureLine(timing.start, timing.elapsed(), request.method(), request.path(), request.query(),
                                   failureText));
  std::rethrow_exception(failure);
}

}  // namespace

std::string elapsedText(std::chrono::microseconds elapsed) {
  const long long us = elapsed.count() < 0 ? 0 : elapsed.count();
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%06lld", us / 3'600'000'000LL, us / 60'000'000LL % 60,
                us / 1'000'000LL % 60, us % 1'000'000LL);
  return buffer;
}

std::string maskedQuery(std::string_view query) {
  std::string out;
  size_t from = 0;
  while (from <= query.size()) {
    size_t end = query.find('&', from);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(from, end - from);
    if (!out.empty()) out += '&';
    const size_t equals = pair.find('=');
    out += equals == std::string_view::npos ? std::string(pair) : std::string(pair.substr(0, equals)) + "=********";
    from = end + 1;
  }
  return out;
}

std::string requestLogLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method, int status,
                           std::string_view path, std::string_view query) {
  return localIso(start) + " " + padLeft(elapsedText(elapsed), 15) + " " + padRight(std::string(method), 7) + " [" +
         std::to_string(status) + "] " + target(path, query);
}

std::string requestFailureLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method,
                               std::string_view path, std::string_view query, std::string_view failure) {
  return localIso(start) + "\t" + elapsedText(elapsed) + "\t" + std::string(method) + "\t" + target(path, query) + "\n" +
         std::string(failure);
}

Middleware requestLogging() {
  return [](Handler inner) -> Handler {
    return [inner = std::move(inner)](Request& request) { return logged(inner, request); };
  };
}

}  // namespace kalvex::server

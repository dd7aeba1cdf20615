/*
 * Wraps each handler so that one log line is written when its request ends: a debug line with the
 * status after an answer, an error line with the failure text when it threw, or an info line with
 * status 503 when the stop ended it, after which the failure is thrown on unchanged. The start
 * time comes from the wall clock and the elapsed time from a steady clock. Both line formats
 * append into one string and mask every query value. A websocket hand-over is thrown on without
 * any line.
 */
#include "server/middleware/request_logging.h"

#include <spdlog/spdlog.h>

#include "common/decimal_text.h"
#include "common/ended_by_stop.h"

namespace kalvex::server {

namespace {

// "h:mm:ss.ffffff", written by hand: the line is made for every request, and snprintf was a
// good part of a health probe's own work.
void appendElapsed(std::string& out, std::chrono::microseconds elapsed) {
  // A negative duration is written as zero rather than wrapping to a huge unsigned count. Example:
  // 3,723,004,512 µs gives hours 1, minutes 62 % 60 = 2, seconds 3723 % 60 = 3 and fraction
  // 004512, so "1:02:03.004512".
  const uint64_t us = elapsed.count() < 0 ? 0 : static_cast<uint64_t>(elapsed.count());
  appendDigits(out, us / 3'600'000'000ULL, 1);
  out.push_back(':');
  appendDigits(out, us / 60'000'000ULL % 60, 2);
  out.push_back(':');
  appendDigits(out, us / 1'000'000ULL % 60, 2);
  out.push_back('.');
  appendDigits(out, us % 1'000'000ULL, 6);
}

// Only values are hidden in the written query; the path is written as given and the "?" appears
// only when a query exists.
void appendTarget(std::string& out, std::string_view path, std::string_view query) {
  out.append(path);
  if (query.empty()) return;
  out.push_back('?');
  out.append(maskedQuery(query));
}

// Local wall-clock time in ISO form without a zone: "2024-01-02T03:04:05.678".
std::string localIso(DateTime time) {
  // The first blank of the local date text becomes the "T" separator; text without a blank is
  // returned unchanged.
  std::string text = time.toLocal().toText();
  if (const size_t blank = text.find(' '); blank != std::string::npos) text[blank] = 'T';
  return text;
}

// Captures both clocks when the request starts. The wall-clock start is only for display, while
// the elapsed time uses the steady clock so a wall-clock change during the request cannot make it
// negative or jump.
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
  bool stopped = false;
  try {
    Response answer = co_await inner(request);
    // The line is only formatted when debug output is enabled, so at other levels an answered
    // request costs no string building.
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
    stopped = endedByStop(e);
  } catch (...) {
    // A thrown value that is not a std::exception keeps the text "unknown failure" and is never
    // treated as ended by the stop.
    failure = std::current_exception();
  }
  if (stopped) {
    // The stop closed the store under it: nothing failed, and nobody waits for the answer.
    spdlog::info("{} ended by the stop: {}",
                 requestLogLine(timing.start, timing.elapsed(), request.method(), 503, request.path(), request.query()),
                 failureText);
  } else {
    spdlog::error(requestFailureLine(timing.start, timing.elapsed(), request.method(), request.path(),
                                     request.query(), failureText));
  }
  // Rethrown after logging so the error middleware, which sits outside this one in the pipeline,
  // still answers and reports the failure.
  std::rethrow_exception(failure);
}

}  // namespace

std::string elapsedText(std::chrono::microseconds elapsed) {
  std::string out;
  appendElapsed(out, elapsed);
  return out;
}

// Each "&"-separated pair keeps its key and gets a fixed mask instead of its value; a pair without
// "=" is kept whole. Example: "code=abc&debug" gives "code=********&debug". Because the loop also
// runs when `from` equals the size, a trailing "&" yields a trailing "&".
std::string maskedQuery(std::string_view query) {
  std::string out;
  size_t from = 0;
  while (from <= query.size()) {
    size_t end = query.find('&', from);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(from, end - from);
    if (!out.empty()) out += '&';
    const size_t equals = pair.find('=');
    // Only the text before the first "=" is kept, so a value holding further "=" signs is masked
    // entirely.
    out += equals == std::string_view::npos ? std::string(pair) : std::string(pair.substr(0, equals)) + "=********";
    from = end + 1;
  }
  return out;
}

std::string requestLogLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method, int status,
                           std::string_view path, std::string_view query) {
  std::string out = localIso(start);
  out.reserve(out.size() + 40 + path.size() + query.size());
  out.push_back(' ');
  // The elapsed time is padded on the left to 15: written first, then moved right.
  const size_t elapsedAt = out.size();
  appendElapsed(out, elapsed);
  // The elapsed text is normally 14 characters ("0:00:00.004512"), so one blank is inserted in
  // front of it. From ten hours on it is 15 or more characters and no blank is inserted.
  if (const size_t width = out.size() - elapsedAt; width < 15) out.insert(elapsedAt, 15 - width, ' ');
  out.push_back(' ');
  out.append(method);
  if (method.size() < 7) out.append(7 - method.size(), ' ');
  out.append(" [");
  if (status < 0) out.push_back('-');
  // The magnitude is taken in 64 bits so that negating the most negative int cannot overflow.
  appendDigits(out, static_cast<uint64_t>(status < 0 ? -static_cast<int64_t>(status) : status), 1);
  out.append("] ");
  appendTarget(out, path, query);
  return out;
}

// Unlike the debug line, the fields are unpadded and separated by tabs, and the failure text goes
// on its own line after the target.
std::string requestFailureLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method,
                               std::string_view path, std::string_view query, std::string_view failure) {
  std::string out = localIso(start);
  out.push_back('\t');
  appendElapsed(out, elapsed);
  out.push_back('\t');
  out.append(method);
  out.push_back('\t');
  appendTarget(out, path, query);
  out.push_back('\n');
  out.append(failure);
  return out;
}

Middleware requestLogging() {
  return [](Handler inner) -> Handler {
    // `inner` is moved into the returned handler, and `logged` borrows it by reference, so it
    // lives as long as that handler does.
    return [inner = std::move(inner)](Request& request) { return logged(inner, request); };
  };
}

}  // namespace kalvex::server

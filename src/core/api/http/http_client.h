// Outgoing HTTP (loopback and HTTPS) with libcurl: one worker thread drives every transfer,
// and each completion is posted back to the loop that awaits it.
//
//   HttpAnswer a = co_await HttpClient::shared().send({.method = "GET", .url = "http://localhost:5323/"});
//
// Hosts named "localhost" are reached at 127.0.0.1, and loopback calls never use a proxy.
// Redirects are not followed. No time limit applies unless the request sets one.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/api/http/asio.h"

namespace kalvex::core {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  // Absent: no body is sent.
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpAnswer {
  int status = 0;
  HeaderList headers;  // names as received
  std::string body;
  // The first header of that name (compared without regard to case), or "".
  std::string header(std::string_view name) const;
};

// No answer arrived: refused, reset, host not found, or the request's time limit ran out.
class HttpConnectionError : public std::runtime_error {
 public:
  HttpConnectionError(const std::string& what, bool timedOut) : std::runtime_error(what), timedOut_(timedOut) {}
  bool timedOut() const { return timedOut_; }

 private:
  bool timedOut_;
};

class HttpClient {
 public:
  // The process-wide client (never destroyed, so late completions have somewhere to go).
  static HttpClient& shared();

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request; the awaiting coroutine resumes on its own executor. Fails with
  // HttpConnectionError when no answer arrives, std::invalid_argument for a malformed URL.
  Task<HttpAnswer> send(HttpRequest request);

  struct Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

}  // namespace kalvex::core

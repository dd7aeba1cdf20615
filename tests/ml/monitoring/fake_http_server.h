// A small HTTP server on 127.0.0.1 standing in for outside services in tests. Each connection
// is served on its own thread, so a slow answer does not hold up the next request.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvex::testing {

struct FakeRequest {
  std::string method;
  std::string target;
  std::string contentType;
  std::string authorization;
  std::string body;
};

struct FakeAnswer {
  int status = 200;
  std::string body = "{}";
  std::chrono::milliseconds delay{0};
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeAnswer(const FakeRequest&)>;

  explicit FakeHttpServer(Handler handler);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  std::vector<FakeRequest> requests() const;
  // Requests whose target starts with `prefix`.
  std::vector<FakeRequest> requestsTo(const std::string& prefix) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace kalvex::testing

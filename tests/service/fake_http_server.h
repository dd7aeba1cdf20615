// A small HTTP server on 127.0.0.1 standing in for an outside service: it records each request
// and answers 200 with an empty JSON object, or what the test's responder says.
#pragma once

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvex::service::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;
  std::string body;
};

struct FakeAnswer {
  unsigned status = 200;
  std::string body = "{}";
};

class FakeHttpServer {
 public:
  FakeHttpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { run(); });
  }
  ~FakeHttpServer() {
    // A blocking accept is not woken by close(): wake it with one last connection.
    stopping_ = true;
    boost::system::error_code ignored;
    boost::asio::ip::tcp::socket wake(io_);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port())},
                 ignored);
    thread_.join();
  }

  int port() const { return acceptor_.local_endpoint().port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }

  // Decides the answer of each later request (called on the server's thread).
  void respondWith(std::function<FakeAnswer(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  std::vector<RecordedRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

 private:
  void run() {
    namespace http = boost::beast::http;
    while (true) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(socket, buffer, request, ec);
      if (ec) continue;
      RecordedRequest recorded{std::string(request.method_string()), std::string(request.target()),
                               {}, request.body()};
      for (const auto& field : request) {
        recorded.headers[std::string(field.name_string())] = std::string(field.value());
      }
      // Recorded before the answer: a client that returns on the answer must find it here.
      FakeAnswer answer;
      {
        std::lock_guard lock(mutex_);
        if (responder_) answer = responder_(recorded);
        requests_.push_back(std::move(recorded));
      }
      arrived_.notify_all();
      http::response<http::string_body> response(static_cast<http::status>(answer.status), request.version());
      response.set(http::field::content_type, "application/json");
      response.body() = answer.body;
      response.prepare_payload();
      http::write(socket, response, ec);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
  std::function<FakeAnswer(const RecordedRequest&)> responder_;
};

}  // namespace kalvex::service::testing

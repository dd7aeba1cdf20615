// A local HTTP server on 127.0.0.1 for client tests, on its own thread: it keeps the last
// request it received and answers every request with the status and body that the request's
// path asks for, as "/<status>/<body kind>/...". Body kinds are looked up in the table given at
// construction; an unknown kind answers with an empty body. One request per connection.
// Tests run the client's coroutines on loop() (a service loop on its own thread).
#pragma once

#include <cctype>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <string>
#include <utility>

#include "common/errors.h"
#include "server/support/loop_thread.h"

namespace kalvex::testing {

// The ApiError a call fails with, as (code, message); (0, "") when it does not fail.
template <class F>
std::pair<int, std::string> apiFailure(F&& call) {
  try {
    call();
  } catch (const ApiError& e) {
    return {e.code(), e.message()};
  }
  return {0, ""};
}

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string body;
  std::map<std::string, std::string> headers;  // every header, by lower-case name
};

class RecordingServer {
 public:
  explicit RecordingServer(std::map<std::string, std::string> bodies)
      : bodies_(std::move(bodies)),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        port_(acceptor_.local_endpoint().port()),
        thread_([this] { serve(); }) {}
  ~RecordingServer() { stop(); }

  // Closes the listening socket: later calls find nobody listening.
  void stop() {
    if (stopping_.exchange(true)) return;
    boost::asio::io_context wake;
    boost::asio::ip::tcp::socket knock(wake);
    boost::system::error_code ec;
    knock.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
    thread_.join();
  }

  uint16_t port() const { return port_; }
  std::string base(int status, const std::string& kind) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(status) + "/" + kind;
  }
  ReceivedRequest last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  server::testing::LoopThread& loop() { return loop_; }

 private:
  void serve() {
    namespace http = boost::beast::http;
    for (;;) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (stopping_) break;
      if (ec) continue;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(socket, buffer, request, ec);
      if (ec) continue;
      record(request);
      // "/<status>/<kind>/..."
      std::string target(request.target());
      size_t second = target.find('/', 1);
      size_t third = target.find('/', second + 1);
      int status = std::stoi(target.substr(1, second - 1));
      auto it = bodies_.find(target.substr(second + 1, third - second - 1));
      http::response<http::string_body> response{static_cast<http::status>(status),
                                                 request.version()};
      response.set(http::field::content_type, "application/json");
      response.body() = it == bodies_.end() ? "" : it->second;
      response.keep_alive(false);
      response.prepare_payload();
      http::write(socket, response, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
    acceptor_.close();
  }

  void record(const boost::beast::http::request<boost::beast::http::string_body>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_.method = std::string(request.method_string());
    last_.target = std::string(request.target());
    last_.body = request.body();
    last_.headers.clear();
    for (const auto& field : request) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      last_.headers[name] = std::string(field.value());
    }
  }

  std::map<std::string, std::string> bodies_;
  server::testing::LoopThread loop_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  ReceivedRequest last_;
  std::thread thread_;
};

}  // namespace kalvex::testing

// A local HTTP server on 127.0.0.1 for client tests: it keeps the last request it received and
// answers every request with the status and body that the request's path asks for, as
// "/<status>/<body kind>/...". Body kinds are looked up in the table given at construction;
// an unknown kind answers with an empty body.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/support/loop_thread.h"

namespace kalvex::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string body;
  std::map<std::string, std::string> headers;  // every header, by lower-case name
};

class RecordingServer {
 public:
  explicit RecordingServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
    router_.add("ALL", "/<status>/<kind>/<a>", [this](server::Request& r) { return answer(r); });
    router_.add("ALL", "/<status>/<kind>/<a>/<b>", [this](server::Request& r) { return answer(r); });
    listener_ = loop_.call([this] {
      auto l = std::make_unique<server::Listener>(loop_.executor(), "127.0.0.1", 0, router_.handler());
      l->start();
      return l;
    });
    port_ = listener_->port();
  }
  ~RecordingServer() { stop(); }

  // Closes the listener: later calls find nobody listening.
  void stop() {
    loop_.call([this] {
      listener_.reset();
      return 0;
    });
  }

  uint16_t port() const { return port_; }
  std::string base(int status, const std::string& kind) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(status) + "/" + kind;
  }
  ReceivedRequest last() {
    return loop_.call([this] { return last_; });
  }
  server::testing::LoopThread& loop() { return loop_; }

 private:
  server::Task<server::Result> answer(server::Request& r) {
    last_.method = r.method();
    last_.target = std::string(r.message().target());
    last_.body = r.body();
    last_.headers.clear();
    for (const auto& field : r.message()) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      last_.headers[name] = std::string(field.value());
    }
    auto it = bodies_.find(r.param("kind"));
    std::string body = it == bodies_.end() ? "" : it->second;
    co_return server::Response::text(std::stoi(r.param("status")), body, "application/json");
  }

  std::map<std::string, std::string> bodies_;
  server::testing::LoopThread loop_;
  server::Router router_;
  std::unique_ptr<server::Listener> listener_;
  uint16_t port_ = 0;
  ReceivedRequest last_;
};

}  // namespace kalvex::testing

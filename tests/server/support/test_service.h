// A real listening service for tests: given servers and middlewares, served on an ephemeral
// loopback port by a loop on its own thread.
#pragma once

#include <memory>
#include <vector>

#include "server/runtime/runtime.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"

namespace kalvex::server::testing {

// A resource server whose endpoints the test lists.
struct FakeServer {
  Router router;
  std::vector<Endpoint> list;
  const std::vector<Endpoint>& endpoints() const { return list; }

  FakeServer& get(std::string_view route, ResultHandler h) {
    list.push_back(Endpoint::get(router, route, std::move(h)));
    return *this;
  }
  FakeServer& post(std::string_view route, ResultHandler h) {
    list.push_back(Endpoint::post(router, route, std::move(h)));
    return *this;
  }
};

// A handler that answers a fixed result.
inline ResultHandler answer(Result result) {
  return [result](Request&) -> Task<Result> { co_return result; };
}

class TestService {
 public:
  TestService(std::vector<ServerMount> servers, std::vector<Middleware> middlewares,
              std::vector<uint16_t> ports = {0}) {
    Runtime runtime;
    runtime.port = LoopFuture<std::vector<uint16_t>>::ready(std::move(ports));
    runtime.servers = std::move(servers);
    runtime.middlewares = std::move(middlewares);
    listener_ = loop_.call([&] { return std::make_unique<RuntimeListener>(loop_.executor(), std::move(runtime)); });
    port_ = loop_.run(listener_->boundPort.get());
  }
  ~TestService() {
    // Tear the listener down on its own loop before the loop stops.
    loop_.call([this] { listener_.reset(); return 0; });
  }

  unsigned port() const { return port_; }
  LoopThread& loop() { return loop_; }
  RuntimeListener& listener() { return *listener_; }

  HttpResult call(const std::string& method, const std::string& target,
                  const std::vector<std::string>& headers = {}, const std::string& body = "") {
    return httpCall(port_, method, target, headers, body);
  }

 private:
  LoopThread loop_;
  std::unique_ptr<RuntimeListener> listener_;
  unsigned port_ = 0;
};

}  // namespace kalvex::server::testing

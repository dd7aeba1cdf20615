// The HTTP runtime as a stand-alone process for load generators: the well-known server behind
// the full service pipeline, on 127.0.0.1 and a free port, one loop thread. Prints the port on
// the first line of standard output and serves until killed. Logging is at spdlog's default
// level; SPDLOG_LEVEL ("warn", "debug") changes it, and with it whether requests are logged.
#include <spdlog/cfg/env.h>
#include <spdlog/spdlog.h>

#include <cstdio>

#include "server/pipeline.h"
#include "server/runtime.h"
#include "server/well_known_internal_server.h"

using namespace kalvex::server;

namespace {

Task<void> printPort(RuntimeServer& server) {
  uint16_t port = co_await server.boundPort().get();
  std::printf("%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
}

}  // namespace

int main() {
  spdlog::cfg::load_env_levels();
  asio::io_context io;
  // The database probe answers at once: the measurement is the HTTP path, not the store.
  WellKnownInternalServer known{[]() -> Task<void> { co_return; }, "bench"};
  Runtime runtime;
  runtime.address = "127.0.0.1";
  runtime.port = LoopFuture<std::vector<uint16_t>>::ready({0});
  runtime.servers = {mount(known)};
  runtime.middlewares = serviceMiddlewares({});
  RuntimeServer& server = RuntimeServer::create(io.get_executor(), std::move(runtime));
  asio::co_spawn(io, printPort(server), asio::detached);
  io.run();
}

// Sequential loopback calls through the core API client against the service's HTTP runtime (the
// whole middleware pipeline): 10,000 GET "/.well-known/health" calls per run, and the same
// number of version reads through the generated WellKnownApi, which adds the status policy and
// the decode step.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <future>
#include <thread>

#include "core/api/loopback_api_client.h"
#include "core/api/well_known_api.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/well_known/well_known_internal_server.h"

namespace {

using namespace kalvex;
namespace srv = kalvex::server;

constexpr int kCalls = 10'000;

// The service on its own loop thread, serving the well-known server behind the full pipeline.
struct Service {
  srv::asio::io_context io;
  srv::asio::executor_work_guard<srv::asio::io_context::executor_type> work = srv::asio::make_work_guard(io);
  srv::WellKnownInternalServer known{[]() -> srv::Task<void> { co_return; }, "1.0.0"};
  std::unique_ptr<srv::RuntimeListener> listener;
  std::thread thread;
  uint16_t port = 0;

  Service() {
    srv::Runtime runtime;
    runtime.port = srv::LoopFuture<std::vector<uint16_t>>::ready({0});
    runtime.servers = {srv::mount(known)};
    runtime.middlewares = srv::serviceMiddlewares({});
    listener = std::make_unique<srv::RuntimeListener>(io.get_executor(), std::move(runtime));
    thread = std::thread([this] { io.run(); });
    port = srv::asio::co_spawn(io, listener->boundPort.get(), srv::asio::use_future).get();
  }
  ~Service() {
    srv::asio::post(io, std::packaged_task<void()>([this] { listener.reset(); })).get();
    work.reset();
    io.stop();
    thread.join();
  }
};

srv::Task<void> healthCalls(core::LoopbackApiClient& client) {
  static const core::ApiOperation kHealth{.method = "GET", .path = "/.well-known/health"};
  for (int i = 0; i < kCalls; ++i) {
    std::optional<std::string> body = co_await core::callOperation(client, kHealth, {});
    if (body != "ok") throw std::runtime_error("unexpected health answer");
  }
}

srv::Task<void> versionCalls(core::WellKnownApi& api) {
  for (int i = 0; i < kCalls; ++i) {
    std::string version = co_await api.getWellKnownVersion();
    benchmark::DoNotOptimize(version);
  }
}

void BM_LoopbackHealthCalls(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);  // the request log would dominate the measurement
  Service service;
  core::LoopbackApiClient client(core::loopbackBaseUrl(service.port));
  for (auto _ : state) {
    srv::asio::co_spawn(service.io, healthCalls(client), srv::asio::use_future).get();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_LoopbackHealthCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WellKnownApiVersionCalls(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  Service service;
  core::LoopbackApiClient client(core::loopbackBaseUrl(service.port));
  core::WellKnownApi api(client);
  for (auto _ : state) {
    srv::asio::co_spawn(service.io, versionCalls(api), srv::asio::use_future).get();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_WellKnownApiVersionCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

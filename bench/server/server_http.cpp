// Throughput of the local API over loopback: the health probe through the whole pipeline, and
// sequential calls through the generated-client frame.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <future>
#include <thread>

#include "core/api/api_operation.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/well_known/well_known_internal_server.h"

namespace {

using namespace kalvex;
using namespace kalvex::server;

// The service on its own loop thread, serving the well-known server behind the full pipeline.
struct Service {
  // The loop the listener runs on; the work guard below keeps io.run() from returning while no
  // work is queued, so the loop thread lives until the destructor resets it.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  WellKnownInternalServer known{[]() -> Task<void> { co_return; }, "1.0.0"};
  std::unique_ptr<RuntimeListener> listener;
  std::thread thread;
  uint16_t port = 0;

  // Port 0 asks for a free port. The thread must start io.run() before the boundPort wait, because
  // the spawned coroutine only completes on the running loop; the .get() blocks until the port is
  // known.
  Service() {
    Runtime runtime;
    runtime.port = LoopFuture<std::vector<uint16_t>>::ready({0});
    runtime.servers = {mount(known)};
    runtime.middlewares = serviceMiddlewares({});
    listener = std::make_unique<RuntimeListener>(io.get_executor(), std::move(runtime));
    thread = std::thread([this] { io.run(); });
    port = asio::co_spawn(io, listener->boundPort.get(), asio::use_future).get();
  }
  // The listener is reset on its own loop thread, and that is awaited, before the guard is dropped
  // and the loop stopped.
  ~Service() {
    asio::post(io, std::packaged_task<void()>([this] { listener.reset(); })).get();
    work.reset();
    io.stop();
    thread.join();
  }
};

// The curl write callback: it returns size * n so every byte counts as consumed, and the answer
// body is thrown away.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_HealthOverLoopback(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);  // the request log would dominate the measurement
  Service service;
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(service.port) + "/.well-known/health";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // An empty proxy keeps any proxy set in the environment off the loopback requests.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  // One curl handle serves every iteration, so libcurl can reuse its connection between requests.
  for (auto _ : state) {
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("request failed");
  }
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HealthOverLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

Task<void> sequentialCalls(core::ApiTransport& transport, int count) {
  static const core::ApiOperation kVersion{.method = "GET", .path = "/.well-known/version"};
  for (int i = 0; i < count; ++i) {
    core::ApiAnswer answer = co_await core::sendOperation(transport, kVersion, {});
    auto body = core::acceptAnswer(kVersion, answer);
    benchmark::DoNotOptimize(body);
  }
}

void BM_TenThousandFrameCalls(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  Service service;
  core::ApiTransport transport("http://localhost:" + std::to_string(service.port));
  for (auto _ : state) {
    // Spawned on the service's own loop, the 10,000 calls share its thread with the server; .get()
    // blocks until the last answer.
    asio::co_spawn(service.io, sequentialCalls(transport, 10'000), asio::use_future).get();
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_TenThousandFrameCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

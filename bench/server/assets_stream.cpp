// The assets stream under load, against the real service on 127.0.0.1 (the service of the assets
// tests). Figures, in the order they run, on one store that grows by each burst:
// - BM_Burst/writer_checkpoints: a baseline, on a store of its own whose checkpoints run on the
//   loop after commits (SQLite's default) instead of on their own thread: the burst below,
//   its seconds and probe figures.
// - BM_Burst/without_client: 200 plain-text creations sent at once, no stream client: seconds;
//   probe_p99_ms / probe_max_ms: a route that does no work, timed every 5 ms during the burst
//   (the loop's latency, as a health probe sees it); baseline idle_probe_p99_ms: the same probe
//   for a second before the burst, with nothing else running.
// - BM_Burst/with_client: the same with one "/assets/stream" client that reads everything;
//   over_without: its time over the burst without a client (the baseline of the same run);
//   messages and MB the client received.
// - BM_Burst/client_gone: the same once that client has disconnected; over_without likewise.
// - BM_ClientThatDoesNotRead: a client that reads nothing while 60 creations run one after
//   another: resident memory of the process before and after (MiB).
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "assets_bench_support.h"
#include "server/assets/assets_service.h"

namespace {

using namespace kalvex;
using namespace kalvex::bench;

constexpr int kBurst = 200;

std::unique_ptr<server::testing::AssetsService> started(database::Checkpointer::Limits checkpoints) {
  spdlog::set_level(spdlog::level::warn);  // the request log would dominate the measurement
  auto s = std::make_unique<server::testing::AssetsService>(checkpoints);
  s->call("POST", "/assets/create", textSeed(0));  // the models load on the first creation
  return s;
}

server::testing::AssetsService& service() {
  // Destroyed at exit, which removes its data directory.
  static auto made = started({});
  return *made;
}

double withoutClientSeconds = 0;
int offset = 1;

// One burst with the probe running; its seconds, or nothing when a creation failed.
std::optional<double> burst(benchmark::State& state, server::testing::AssetsService& on = service()) {
  LatencyProbe probe(on.port(), "/assets/recommended");
  const auto [seconds, failed] = createConcurrently(on.port(), kBurst, offset);
  offset += kBurst;
  const auto [p99, max] = probe.stop();
  state.counters["probe_p99_ms"] = p99;
  state.counters["probe_max_ms"] = max;
  state.counters["seconds"] = seconds;
  if (failed > 0) {
    state.SkipWithError("a creation failed");
    return std::nullopt;
  }
  return seconds;
}

void BM_BurstWriterCheckpoints(benchmark::State& state) {
  auto baseline = started(kWriterCheckpoints);
  for (auto _ : state) {
    const int first = offset;
    burst(state, *baseline);
    offset = first;  // the burst on the service proper sends the same texts
  }
}
BENCHMARK(BM_BurstWriterCheckpoints)->Name("BM_Burst/writer_checkpoints")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BurstWithoutClient(benchmark::State& state) {
  for (auto _ : state) {
    {
      // The baseline: the same probe for a second with nothing else running.
      LatencyProbe idle(service().port(), "/assets/recommended");
      std::this_thread::sleep_for(std::chrono::seconds(1));
      state.counters["idle_probe_p99_ms"] = idle.stop().first;
    }
    if (auto seconds = burst(state)) withoutClientSeconds = *seconds;
  }
}
BENCHMARK(BM_BurstWithoutClient)->Name("BM_Burst/without_client")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BurstWithClient(benchmark::State& state) {
  for (auto _ : state) {
    StreamReader reader(service().port(), true);
    const auto seconds = burst(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last message arrives
    reader.stop();
    state.counters["messages"] = static_cast<double>(reader.messages());
    state.counters["MB_received"] = reader.megabytes();
    if (seconds && withoutClientSeconds > 0) state.counters["over_without"] = *seconds / withoutClientSeconds;
  }
}
BENCHMARK(BM_BurstWithClient)->Name("BM_Burst/with_client")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BurstClientGone(benchmark::State& state) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server sees the close
  for (auto _ : state) {
    const auto seconds = burst(state);
    if (seconds && withoutClientSeconds > 0) state.counters["over_without"] = *seconds / withoutClientSeconds;
  }
}
BENCHMARK(BM_BurstClientGone)->Name("BM_Burst/client_gone")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClientThatDoesNotRead(benchmark::State& state) {
  for (auto _ : state) {
    const double before = residentMiB();
    StreamReader idle(service().port(), false);
    for (int i = 0; i < 60; ++i) service().call("POST", "/assets/create", textSeed(offset++));
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = residentMiB();
    idle.stop();
  }
}
BENCHMARK(BM_ClientThatDoesNotRead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

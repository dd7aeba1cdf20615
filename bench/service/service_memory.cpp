// Resident memory of the service alone, at 10,000 stored assets: the built kalvex-os runs as its
// own process in a scratch home directory with the development configuration, is filled and
// listed over HTTP on 127.0.0.1, and its /proc/<pid>/status is read after each stage. In the
// order they run (each stage's figures beside the idle service's):
// - BM_Idle: after one text and one code creation, so both models are loaded; rss_MiB and
//   anon_MiB (the anonymous part: heap and stacks, not mapped files).
// - BM_FillOverHttp: 10,000 creations (one in ten Python, the rest plain text), eight clients
//   at a time; creations_per_second, and memory after the last answer.
// - BM_ListCold: GET "/assets" packaging every asset; memory after the answer, peak_above_MiB
//   (the highest resident memory during the listing over idle) and answer_MB.
// - BM_ListKept: GET "/assets" again, from the kept texts.
// - BM_Settled: the same two seconds later, when nothing is being asked: by then the freed
//   memory of the listings has been given back (server/http/freed_memory.h).
// load1 is the machine's load average when the stage ended: the figures are one process's, but
// time figures move with the machine's load.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/service_process.h"
#include "assets_bench_support.h"
#include "process_status.h"
#include "service/temp_dir.h"

namespace {

using namespace kalvex;
using namespace kalvex::bench;

constexpr int kAssets = 10000;
constexpr int kClients = 8;

struct Service {
  service::testing::TempDir home;
  service::testing::ServiceProcess process{home.path(), developmentSettings()};
  unsigned port = 0;
  double idleRss = 0, idleAnon = 0;

  Service() {
    if (auto found = process.waitFor(R"(Serving data on port (\d+))")) port = std::stoul(*found);
  }
  static std::string developmentSettings() {
    std::ifstream in(std::string(KALVEX_SOURCE_DIR) + "/config/development.env");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  server::testing::HttpResult call(const std::string& method, const std::string& target, const std::string& body) {
    return server::testing::httpCall(port, method, target, {"Content-Type: application/json"}, body,
                                     std::chrono::seconds(60));
  }
  std::map<std::string, double> status() const { return statusOf(process.pid()); }
  // Forgets the highest resident memory so far, so that VmHWM tells of what follows.
  void resetPeak() const { std::ofstream("/proc/" + std::to_string(process.pid()) + "/clear_refs") << "5"; }

  // The stage's memory beside the idle service's, MiB.
  void report(benchmark::State& state) const {
    auto now = status();
    state.counters["rss_MiB"] = now["VmRSS"] / 1024;
    state.counters["anon_MiB"] = now["RssAnon"] / 1024;
    state.counters["above_idle_MiB"] = (now["VmRSS"] - idleRss) / 1024;
    state.counters["anon_above_idle_MiB"] = (now["RssAnon"] - idleAnon) / 1024;
    state.counters["load1"] = loadAverage();
  }
};

// Destroyed at exit, which ends the service process.
Service& service() {
  static Service made;
  return made;
}

std::string seed(int i) { return i % 10 == 9 ? codeSeed(i) : textSeed(i); }

bool ready(benchmark::State& state) {
  if (service().port != 0) return true;
  state.SkipWithError("the service did not start");
  return false;
}

void BM_Idle(benchmark::State& state) {
  if (!ready(state)) return;
  auto& s = service();
  for (auto _ : state) {
    const auto app = s.call("POST", "/applications/register",
                            R"({"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX",)"
                            R"("onboarded":true,"privacy":"OPEN"})");
    // The models load on the first creation of each kind.
    if (app.status != 200 || s.call("POST", "/assets/create", textSeed(-1)).status != 200 ||
        s.call("POST", "/assets/create", codeSeed(-1)).status != 200) {
      state.SkipWithError("registering or the first creations failed");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up work settles
    const auto now = s.status();
    s.idleRss = now.at("VmRSS");
    s.idleAnon = now.at("RssAnon");
  }
  s.report(state);
}

void BM_FillOverHttp(benchmark::State& state) {
  if (!ready(state)) return;
  auto& s = service();
  for (auto _ : state) {
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        for (int i = next++; i < kAssets; i = next++) {
          if (s.call("POST", "/assets/create", seed(i)).status != 200) ++failed;
        }
      });
    }
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed > 0) state.SkipWithError("creations failed");
    state.counters["creations_per_second"] = kAssets / seconds;
  }
  s.report(state);
}

void list(benchmark::State& state, bool measurePeak) {
  if (!ready(state)) return;
  auto& s = service();
  for (auto _ : state) {
    if (measurePeak) s.resetPeak();
    const auto [status, body] = getLong(s.port, "/assets");
    if (status != 200) state.SkipWithError("listing failed");
    state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    if (measurePeak) state.counters["peak_above_MiB"] = (s.status()["VmHWM"] - s.idleRss) / 1024;
  }
  s.report(state);
}

void BM_ListCold(benchmark::State& state) { list(state, true); }
void BM_ListKept(benchmark::State& state) { list(state, false); }

void BM_Settled(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(2));
  service().report(state);
}

BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOverHttp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListKept)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Settled)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

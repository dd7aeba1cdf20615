// Save suggestions on the booted service (in this process, over HTTP on 127.0.0.1), with 1,000
// and 10,000 stored Python assets of varied shapes (stored directly, outside the measurements).
// - BM_Suggestion/<stored>: a fragment close to one stored asset (best score 0.8 or more), so
//   every stored asset is compared and the default answer comes back. cold_ms: the first such
//   request after the store grew, which fingerprints every new asset once; the iterations
//   measure the requests after it (fingerprints kept).
// - BM_SaveSuggestion/<stored>: a fragment unlike all of them: saving is advised and the answer
//   lists every stored asset with its score (its size grows with the store). Three requests in
//   all, so the repeated fragment is not yet saved on its own.
// - BM_HealthWhileSuggesting/10000: GET "/.well-known/health" one after another while another
//   client sends suggestions back to back; p50_ms and p99_ms, and the same without suggestions
//   (idle_p99_ms).
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/install_layout.h"
#include "common/json.h"
#include "facades/content/content_file.h"
#include "ml/native_library.h"
#include "server/assets/packaged_asset.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "service/local_settings.h"
#include "service/os.h"

namespace {

using namespace kalvex;
using Clock = std::chrono::steady_clock;

const char* kStatements[] = {
    "    total = first + {n}\n",
    "    if first > {n}:\n        return first\n",
    "    for item in range({n}):\n        print(item)\n",
    "    while first < {n}:\n        first += 1\n",
    "    values = [item * 2 for item in range({n})]\n",
    "    with open('data.txt') as handle:\n        handle.read()\n",
    "    try:\n        first = int(first)\n    except ValueError:\n        pass\n",
};

std::string statement(int kind, int n) {
  std::string s = kStatements[kind];
  const auto at = s.find("{n}");
  return at == std::string::npos ? s : s.replace(at, 3, std::to_string(n));
}

// Python whose shape depends on i: its statements are i's digits in base 7.
std::string pythonAsset(int i) {
  std::string code = "def handler_" + std::to_string(i) + "(first, second):\n";
  int digits = i;
  const int count = 2 + i % 5;
  for (int k = 0; k < count; ++k) {
    code += statement(digits % 7, i + k);
    digits = digits / 7 + k;
  }
  return code + "    return second\n";
}

// Shapes none of the stored functions has (a decorated class, a dictionary of tuples).
const std::string kUnlike =
    "@dataclass\nclass Point:\n    x: int = 0\n    y: int = 0\n\n    @property\n    def norm(self):\n"
    "        return {'x': self.x, 'y': self.y, 'pairs': [(a, b) for a, b in zip([1], [2])]}\n";

// The user directories point at a scratch folder (tests/service/test_environment.cpp).
struct Service {
  server::testing::LoopThread loop;
  service::OS* os = nullptr;
  unsigned port = 0;
  std::string connector;
  int stored = 0;

  Service() {
    spdlog::set_level(spdlog::level::warn);
    setInstallPrefix(KALVEX_BINARY_DIR);
    ::ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR);
    service::testing::loadLocalSettings();
    server::State::instance().updatePKCE(std::make_shared<core::PKCE>());
    std::promise<uint16_t> booted;
    static Subscription subscription;
    loop.call([&] {
      os = new service::OS(loop.io());
      subscription = os->stream().listen([&booted](const service::ServerState& state) { booted.set_value(state.port); },
                                         [&booted](std::exception_ptr failure) { booted.set_exception(failure); });
      return 0;
    });
    port = booted.get_future().get();
    const auto context = call("POST", "/connect",
                              R"({"application":{"name":"JETBRAINS","version":"1.0.0","platform":"LINUX"}})");
    if (context.status == 200) connector = parseJson(context.body)["application"]["id"];
    // The application the directly stored assets name.
    call("POST", "/applications/register",
         R"({"id":"app-1","name":"VS_CODE","version":"1.0.0","platform":"LINUX","onboarded":true,"privacy":"OPEN"})");
  }

  server::testing::HttpResult call(const std::string& method, const std::string& target, const std::string& body) {
    return server::testing::httpCall(port, method, target, {"Content-Type: application/json"}, body);
  }
  server::testing::HttpResult suggest(const std::string& code) {
    const Json body{{"asset", {{"format", {{"fragment", {{"string", {{"raw", code}}}, {"metadata", {{"ext", "py"}}}}}}}}}};
    return server::testing::httpCall(port, "POST", "/" + connector + "/suggestion",
                                     {"Content-Type: application/json"}, body.dump(), std::chrono::seconds(600));
  }

  // Stores Python assets directly (content file, then rows) up to `count`.
  void fillTo(int count) {
    // In transactions of 500, each one call on the loop.
    while (stored < count) fillBatchTo(std::min(count, stored + 500));
  }
  void fillBatchTo(int count) {
    loop.call([&] {
      auto& database = os->database();
      const std::string data = database.dataDirectory().string();
      database.transaction([&] {
        for (; stored < count; ++stored) {
          const core::Asset asset = server::testing::packagedPythonAsset(pythonAsset(stored));
          const std::string& text = *asset.formats->iterable[0].fragment->string->raw;
          storage::writeContentFile(storage::contentFilePath(data, asset.original->id.get()), text);
          os->facade<storage::AssetsDatabaseFacade>().create(asset);
        }
      });
      return 0;
    });
  }
};

Service& service() {
  static Service* made = new Service();
  return *made;
}

// Close to stored assets, the same as none: a construct none of them has (a lambda) is added.
std::string closeFragment() { return pythonAsset(7) + "    scale = lambda value: value * 2\n"; }

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_Suggestion(benchmark::State& state) {
  auto& s = service();
  s.fillTo(static_cast<int>(state.range(0)));
  const auto coldStart = Clock::now();
  const auto cold = s.suggest(closeFragment());
  state.counters["cold_ms"] = millisSince(coldStart);
  if (cold.status != 200) {
    state.SkipWithError(("suggestion failed: " + cold.body.substr(0, 200)).c_str());
    return;
  }
  // 1 when saving was advised (the answer then lists every stored asset).
  state.counters["advised"] = parseJson(cold.body)["save"]["suggested"] == true ? 1 : 0;
  for (auto _ : state) {
    const auto answer = s.suggest(closeFragment());
    if (answer.status != 200) state.SkipWithError("suggestion failed");
  }
}
BENCHMARK(BM_Suggestion)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveSuggestion(benchmark::State& state) {
  auto& s = service();
  s.fillTo(static_cast<int>(state.range(0)));
  s.suggest(closeFragment());  // fingerprints the new assets outside the measurement
  for (auto _ : state) {
    const auto answer = s.suggest(kUnlike);
    if (answer.status != 200 || parseJson(answer.body)["save"]["suggested"] != true) {
      state.SkipWithError(("saving was not advised: " + answer.body.substr(0, 200)).c_str());
      return;
    }
    state.counters["answer_kib"] = static_cast<double>(answer.body.size()) / 1024;
    state.counters["listed"] = static_cast<double>(parseJson(answer.body)["assets"]["iterable"].size());
  }
}
// Three advised in all: a fourth of the same fragment would be saved on its own.
BENCHMARK(BM_SaveSuggestion)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

std::vector<double> healthTimes(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    service().call("GET", "/.well-known/health", "");
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  return times;
}

double percentile(const std::vector<double>& sorted, double p) {
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void BM_HealthWhileSuggesting(benchmark::State& state) {
  auto& s = service();
  s.fillTo(static_cast<int>(state.range(0)));
  s.suggest(closeFragment());
  const auto idle = healthTimes(1000);
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> suggestions{0};
    std::thread suggesting([&] {
      while (!stop) {
        s.suggest(closeFragment());
        ++suggestions;
      }
    });
    const auto busy = healthTimes(2000);
    stop = true;
    suggesting.join();
    state.counters["p50_ms"] = percentile(busy, 0.5);
    state.counters["p99_ms"] = percentile(busy, 0.99);
    state.counters["suggestions"] = suggestions.load();
  }
  state.counters["idle_p99_ms"] = percentile(idle, 0.99);
}
BENCHMARK(BM_HealthWhileSuggesting)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSuggestion)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

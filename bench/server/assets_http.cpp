// Asset creation and listing over HTTP against the real service on 127.0.0.1 (the service of the
// assets tests), each beside its baseline measured in the same run. In the order they run:
// - BM_CreateTextAssetsOverHttp: 1,000 plain-text assets created one after another through
//   POST "/assets/create": request, code-or-text classification (checked to be TEXT once the
//   clock has stopped), gzip, content file, rows, answer. assets_per_second: half of them through
//   one connection kept open, as the editors' plug-ins keep theirs; new_connection_per_second:
//   the other half with a new connection each (taking turns in blocks of 10). Baseline
//   bare_per_second: 200 assets stored directly on the loop first (gzip, content file and the
//   facade's creation with its own commit, as one creation commits), without HTTP or
//   classification.
// - BM_CreateCodeAssets/1000: 300 Python snippets created the same way into the store of about
//   1,200 assets: code also runs the language classifier and looks up the previous language.
// - BM_ListAssets/1000: GET "/assets" on that store. cold_ms: a listing that packages every
//   asset not listed before (all of them at first); first_ms: the listing after one creation;
//   cached_ms: a listing with nothing changed since; baseline bare_ms: reading every row of the
//   tables an asset is built from and every content file (gunzipped), and writing the same JSON
//   from a parsed copy; over_bare = first / bare.
// - BM_ListAssets/10000 and BM_CreateCodeAssets/10000: the same with 10,000 assets (those beyond
//   the ones made over HTTP are stored directly, 500 to a transaction, outside the measurement);
//   over_1000: code creation's rate here over its rate at 1,000.
// - BM_ColdListing/10000: cold listings of those 10,000 one after another, each after the
//   application row every asset is built from was written again (so no kept text is left);
//   /restarted: the content read from the files is dropped too, as a new process has none.
//   probe_max_ms: the longest answer to a small request (one asset that does not exist) sent
//   every few milliseconds during the listings: how long the loop was held.
// - BM_MemoryAfterListing: resident memory of the process (service, models and this client)
//   after the creations and listings above, above its resident memory once the first creation
//   had loaded the models; kept_assets and kept_MiB: the asset texts kept for listings.
// - BM_CreateTextAssetsOverHttp/writer_checkpoints: a baseline of the first, last so that it
//   leaves nothing in the memory figure: the same 1,000 creations on a fresh store whose
//   checkpoints run on the loop after commits (SQLite's default) instead of on their own
//   thread.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assets_bench_support.h"
#include "database/content_files.h"
#include "facades/assets_database_facade.h"
#include "facades/formats_database_facade.h"
#include "server/assets/assets_service.h"

namespace {

using namespace kalvex;
using namespace kalvex::bench;
using server::testing::AssetsService;

constexpr int kAssets = 1000;
constexpr int kCodeAssets = 300;
constexpr int kBare = 200;

double idleMiB = 0;

AssetsService& service() {
  // Destroyed at exit, which removes its data directory.
  static std::unique_ptr<AssetsService> made = [] {
    spdlog::set_level(spdlog::level::warn);  // the request log would dominate the measurement
    auto s = std::make_unique<AssetsService>();
    s->call("POST", "/assets/create", textSeed(-1));  // the models load on the first creation
    idleMiB = residentMiB();
    return s;
  }();
  return *made;
}

// Rates of creations one after another (per second): through one connection kept open, as the
// editors' plug-ins keep theirs, and through a new connection for each.
struct CreationRates {
  double kept = 0;
  double fresh = 0;
};

// Creates the seeds one after another, the two kinds of connection taking turns in blocks so
// that both meet the same store sizes. The answers are checked once the clock has stopped: the
// client's parsing is no part of the service's time. Nothing when one failed or was classified
// otherwise than expected.
std::optional<CreationRates> createOverHttp(benchmark::State& state, int count, int offset, std::string (*seed)(int),
                                            const char* generic, AssetsService& s = service()) {
  constexpr int kBlock = 10;
  KeptConnection connection(s.port());
  std::vector<std::string> seeds, answers;
  for (int i = 0; i < count; ++i) seeds.push_back(seed(offset + i));
  answers.reserve(seeds.size());
  double seconds[2] = {0, 0};
  int made[2] = {0, 0};
  for (int start = 0; start < count; start += kBlock) {
    const int kind = (start / kBlock) % 2;  // 0: the kept connection, 1: a new one each
    const int end = std::min(count, start + kBlock);
    const auto begun = Clock::now();
    for (int i = start; i < end; ++i) {
      auto [status, body] = kind == 0 ? connection.post("/assets/create", seeds[i]) : [&] {
        auto answer = s.call("POST", "/assets/create", seeds[i]);
        return std::pair{answer.status, std::move(answer.body)};
      }();
      if (status != 200) {
        state.SkipWithError("creation failed");
        return std::nullopt;
      }
      answers.push_back(std::move(body));
    }
    seconds[kind] += std::chrono::duration<double>(Clock::now() - begun).count();
    made[kind] += end - start;
  }
  for (const auto& answer : answers) {
    if (parseJson(answer)["formats"]["iterable"][0]["classification"]["generic"] != generic) {
      state.SkipWithError("a seed was classified otherwise than expected");
      return std::nullopt;
    }
  }
  return CreationRates{.kept = made[0] / seconds[0], .fresh = made[1] / seconds[1]};
}

size_t storedAssets() {
  return service().loop().call([] { return service().database().allAssets().size(); });
}

core::Asset packagedAsset(int i) {
  return server::testing::packagedPythonAsset("def handler_" + std::to_string(i) + "(event):\n    return event\n");
}

// Stores assets directly (gzip of the content, then the rows) until the store holds `count`:
// one transaction per batch, each batch its own call on the loop (a call may take at most 60 s).
void fillTo(size_t count, int offset) {
  fillStore(service(), count, [offset](size_t i) { return packagedAsset(offset + static_cast<int>(i)); });
}

// The floor of a listing: every row of the tables an asset is built from, every content file
// read and gunzipped, and the answer's JSON written from a parsed copy. Seconds.
double bareListing(const std::string& answer) {
  auto& s = service();
  const Json parsed = parseJson(answer);
  const auto start = Clock::now();
  size_t work = s.loop().call([&] {
    size_t n = 0;
    for (auto table : storage::AssetsDatabaseFacade::sourceTables()) {
      n += s.database().connection().select("SELECT * FROM " + std::string(table) + ";").size();
    }
    for (const auto& file : std::filesystem::directory_iterator(s.data() / "Kalvex" / "Formats")) {
      n += database::gzipDecompress(database::readWholeFile(file.path())).size();
    }
    return n;
  });
  const std::string written = parsed.dump();
  benchmark::DoNotOptimize(work);
  benchmark::DoNotOptimize(written.size());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CreateTextAssetsOverHttp(benchmark::State& state) {
  auto& s = service();
  std::vector<core::Asset> bare;
  for (int i = 0; i < kBare; ++i) bare.push_back(packagedAsset(100000 + i));
  const double bareSeconds = s.loop().call([&] {
    const auto start = Clock::now();
    for (const auto& asset : bare) s.storeDirectly(asset);
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
  for (auto _ : state) {
    const auto rates = createOverHttp(state, kAssets, 0, textSeed, "TEXT");
    if (!rates) return;
    state.counters["assets_per_second"] = rates->kept;
    state.counters["new_connection_per_second"] = rates->fresh;
  }
  state.counters["bare_per_second"] = kBare / bareSeconds;
}
BENCHMARK(BM_CreateTextAssetsOverHttp)->Iterations(1)->Unit(benchmark::kMillisecond);

double codeRateAt1000 = 0;

void BM_CreateCodeAssets(benchmark::State& state) {
  if (state.range(0) > kAssets) fillTo(static_cast<size_t>(state.range(0)), 200000);
  const size_t before = storedAssets();
  for (auto _ : state) {
    const auto rates = createOverHttp(state, kCodeAssets, static_cast<int>(before), codeSeed, "CODE");
    if (!rates) return;
    const double rate = rates->kept;
    state.counters["assets_per_second"] = rate;
    state.counters["new_connection_per_second"] = rates->fresh;
    if (state.range(0) == kAssets) {
      codeRateAt1000 = rate;
    } else if (codeRateAt1000 > 0) {
      state.counters["over_1000"] = rate / codeRateAt1000;
    }
  }
  state.counters["stored"] = static_cast<double>(before);
}

double listingMillis(std::string* body = nullptr) {
  const auto start = Clock::now();
  auto [status, text] = getLong(service().port(), "/assets");
  const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (status != 200) return -1;
  if (body) *body = std::move(text);
  return millis;
}

void BM_ListAssets(benchmark::State& state) {
  fillTo(static_cast<size_t>(state.range(0)), 300000);
  std::string body;
  for (auto _ : state) {
    const double cold = listingMillis();
    // A change, so that the listing after it packages that asset again.
    service().call("POST", "/assets/create", textSeed(static_cast<int>(state.range(0))));
    const double first = listingMillis(&body);
    const double cached = listingMillis();
    if (cold < 0 || first < 0 || cached < 0) state.SkipWithError("listing failed");
    state.counters["cold_ms"] = cold;
    state.counters["first_ms"] = first;
    state.counters["cached_ms"] = cached;
  }
  const double bare = bareListing(body) * 1000;
  state.counters["bare_ms"] = bare;
  state.counters["over_bare"] = state.counters["first_ms"] / bare;
  state.counters["listed"] = static_cast<double>(parseJson(body)["iterable"].size());
  state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
}

// Cold listings one after another: before each, the application row every asset is built from
// is written again, so every kept text goes and the listing packages the whole collection.
// Steadier than the one cold listing above, and a loop to profile.
void BM_ColdListing(benchmark::State& state) {
  fillTo(static_cast<size_t>(state.range(0)), 300000);
  const bool restarted = state.range(1) != 0;
  // Probes the loop while the listings run.
  std::atomic<bool> listing{true};
  double probeMax = 0;
  std::thread probe([&] {
    while (listing) {
      const auto start = Clock::now();
      server::testing::httpCall(service().port(), "GET", "/assets/none", {}, "");
      probeMax = std::max(probeMax, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (auto _ : state) {
    service().loop().call([restarted] {
      auto& db = service().database();
      db.updateApplication(db.getApplication("app-1"));
      if (restarted) storage::FormatsDatabaseFacade::cache() = storage::FormatsCache{};
      return 0;
    });
    const double millis = listingMillis();
    if (millis < 0) state.SkipWithError("listing failed");
    state.SetIterationTime(millis / 1000);
  }
  listing = false;
  probe.join();
  state.counters["probe_max_ms"] = probeMax;
}

BENCHMARK(BM_CreateCodeAssets)->Arg(kAssets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssets)->Arg(kAssets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssets)->Arg(10 * kAssets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdListing)
    ->ArgsProduct({{10 * kAssets}, {0, 1}})
    ->ArgNames({"", "restarted"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateCodeAssets)->Arg(10 * kAssets)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryAfterListing(benchmark::State& state) {
  for (auto _ : state) {
    getLong(service().port(), "/assets");
    const double now = residentMiB();
    state.counters["idle_MiB"] = idleMiB;
    state.counters["after_MiB"] = now;
    state.counters["above_idle_MiB"] = now - idleMiB;
    const auto [kept, bytes] = service().loop().call([] {
      auto& facade = service().assetsFacade();
      return std::pair{facade.keptAssets(), facade.keptBytes()};
    });
    state.counters["kept_assets"] = static_cast<double>(kept);
    state.counters["kept_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_MemoryAfterListing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CreateTextAssetsWriterCheckpoints(benchmark::State& state) {
  AssetsService baseline(kWriterCheckpoints);
  baseline.call("POST", "/assets/create", textSeed(-1));
  for (auto _ : state) {
    const auto rates = createOverHttp(state, kAssets, 0, textSeed, "TEXT", baseline);
    if (!rates) return;
    state.counters["assets_per_second"] = rates->kept;
    state.counters["new_connection_per_second"] = rates->fresh;
  }
}
BENCHMARK(BM_CreateTextAssetsWriterCheckpoints)
    ->Name("BM_CreateTextAssetsOverHttp/writer_checkpoints")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Asset creation and listing over HTTP against the real service on 127.0.0.1, and the bare work
// underneath. Figures, in the order they run:
// - BM_CreateTextAssetsOverHttp: 1,000 plain-text assets created one after another through
//   POST "/assets/create" into an empty store: request, code-or-text classification (the
//   create answer is checked to be TEXT), gzip, content file, rows, answer. assets_per_second.
// - BM_CreateCodeAssetsOverHttp: 50 Python snippets created the same way into the store holding
//   those 1,000: code also runs the language classifier and, for its previous-language prior,
//   reads every stored asset's row and original format row (no packaging).
//   assets_per_second at about 1,000 stored assets; stored = assets in the store before.
// - BM_ListAssets/1000: GET "/assets" with the 1,050 assets made over HTTP (every asset
//   packaged in full, JSON answer), mean of 3.
// - BM_BareInsertAndGzip: 1,000 text assets stored directly on the loop, each gzip plus the
//   facade's creation with its own commit, as one HTTP creation commits; http_over_bare is the
//   time of one text creation over HTTP over the time of one of these.
// - BM_ListAssets/10000: GET "/assets" with 10,000 assets, one run; the assets beyond those
//   already stored are added directly in one transaction, outside the measurement.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/content_files.h"
#include "database/uuid.h"
#include "facades/package/package.h"
#include "server/assets/assets_service.h"
#include "server/assets/packaged_asset.h"

namespace {

using namespace kalvex;
using namespace kalvex::server;
using Clock = std::chrono::steady_clock;

constexpr int kAssets = 1000;

testing::AssetsService& service() {
  static testing::AssetsService* made = [] {
    spdlog::set_level(spdlog::level::warn);  // the request log would dominate the measurement
    return new testing::AssetsService();
  }();
  return *made;
}

constexpr int kCodeAssets = 50;

std::string seedOf(const std::string& text) {
  const Json app{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                 {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", app}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}
      .dump();
}

std::string codeSeed(int i) {
  return seedOf("def handler_" + std::to_string(i) + "(event):\n    return event.get('value', " + std::to_string(i) +
                ")\n");
}

std::string textSeed(int i) {
  return seedOf("Notes from meeting number " + std::to_string(i) +
                ": the team agreed to move the review to Thursday afternoon and to send the agenda by email.");
}

// Creates the seeds one after another; the seconds taken, or nothing when one failed or was
// classified otherwise than expected.
std::optional<double> createOverHttp(benchmark::State& state, int count, std::string (*seed)(int), const char* generic) {
  auto& s = service();
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto answer = s.call("POST", "/assets/create", seed(i));
    if (answer.status != 200) {
      state.SkipWithError("creation failed");
      return std::nullopt;
    }
    if (parseJson(answer.body)["formats"]["iterable"][0]["classification"]["generic"] != generic) {
      state.SkipWithError("a seed was classified otherwise than expected");
      return std::nullopt;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// GET "/assets" with a timeout long enough for 10,000 assets (the tests' helper gives up after
// 10 seconds). The status, 0 when the call failed, and the body.
std::pair<long, std::string> listAssets() {
  CURL* curl = curl_easy_init();
  if (!curl) return {0, {}};
  const std::string url = "http://127.0.0.1:" + std::to_string(service().port()) + "/assets";
  std::string body;
  long status = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return {status, std::move(body)};
}

size_t storedAssets() { return parseJson(listAssets().second)["iterable"].size(); }

// A packaged Python asset like the ones creation stores, without classification.
core::Asset packagedAsset(int i) {
  return testing::packagedPythonAsset("def handler_" + std::to_string(i) + "(event):\n    return event\n");
}

// Stores assets directly (gzip of the content, then the rows, one transaction) until the store
// holds `count`.
void fillTo(size_t count, int offset) {
  auto& s = service();
  const size_t have = storedAssets();
  s.loop().call([&] {
    std::vector<core::Asset> assets;
    for (size_t i = have; i < count; ++i) assets.push_back(packagedAsset(offset + static_cast<int>(i)));
    s.storeAllDirectly(assets);
    return 0;
  });
}

double httpSecondsPerAsset = 0;

void BM_CreateTextAssetsOverHttp(benchmark::State& state) {
  for (auto _ : state) {
    const auto seconds = createOverHttp(state, kAssets, textSeed, "TEXT");
    if (!seconds) return;
    httpSecondsPerAsset = *seconds / kAssets;
    state.counters["assets_per_second"] = kAssets / *seconds;
  }
  state.counters["listed"] = static_cast<double>(storedAssets());
}
BENCHMARK(BM_CreateTextAssetsOverHttp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CreateCodeAssetsOverHttp(benchmark::State& state) {
  const size_t before = storedAssets();
  for (auto _ : state) {
    const auto seconds = createOverHttp(state, kCodeAssets, codeSeed, "CODE");
    if (!seconds) return;
    state.counters["assets_per_second"] = kCodeAssets / *seconds;
  }
  state.counters["stored"] = static_cast<double>(before);
}
BENCHMARK(BM_CreateCodeAssetsOverHttp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ListAssets(benchmark::State& state) {
  fillTo(static_cast<size_t>(state.range(0)), 200000);
  for (auto _ : state) {
    const auto [status, body] = listAssets();
    if (status != 200) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(body.size());
  }
}
// Right after the creations: the store holds the 1,050 assets made over HTTP.
BENCHMARK(BM_ListAssets)->Arg(kAssets)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BareInsertAndGzip(benchmark::State& state) {
  auto& s = service();
  std::vector<core::Asset> assets;
  for (int i = 0; i < kAssets; ++i) assets.push_back(packagedAsset(100000 + i));
  for (auto _ : state) {
    const double seconds = s.loop().call([&] {
      const auto start = Clock::now();
      for (const auto& asset : assets) s.storeDirectly(asset);
      return std::chrono::duration<double>(Clock::now() - start).count();
    });
    state.counters["assets_per_second"] = kAssets / seconds;
    if (httpSecondsPerAsset > 0) state.counters["http_over_bare"] = httpSecondsPerAsset / (seconds / kAssets);
  }
}
BENCHMARK(BM_BareInsertAndGzip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssets)->Arg(10 * kAssets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

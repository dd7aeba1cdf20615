// Asset creation and listing over HTTP against the bare work underneath: 1,000 text assets
// created sequentially through POST "/assets/create" (classification included), GET "/assets"
// with 1,000 and 10,000 assets, and the same number of SQLite inserts plus gzip of the content
// done directly, with the ratio of the two.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include "database/content_files.h"
#include "database/uuid.h"
#include "facades/package/package.h"
#include "server/assets/assets_service.h"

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

std::string seedOf(int i) {
  const Json app{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                 {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};
  const std::string text = "def handler_" + std::to_string(i) + "(event):\n    return event.get('value', " +
                           std::to_string(i) + ")\n";
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", app}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}
      .dump();
}

// A packaged text asset like the ones creation stores, without classification.
core::Asset packagedAsset(int i) {
  const std::string assetId = database::randomUuidV4();
  const std::string formatId = database::randomUuidV4();
  const core::GroupedTimestamp created{.value = DateTime::now(), .readable = "Just Now..."};
  const std::string text = "def handler_" + std::to_string(i) + "(event):\n    return event\n";
  const core::FlattenedAsset flat = AssetsInternalServer::packageFlattenedAsset(
      std::string("A bit of Python code"), {formatId}, assetId, core::MechanismEnum::MANUAL, std::string("Python Snippet"),
      formatId, core::FlattenedPreview{.base = formatId}, created);
  const core::Analysis analysis{.id = database::randomUuidV4(), .format = formatId};
  const core::Application application{.id = "app-1", .name = core::ApplicationNameEnum::VS_CODE, .version = "1.0.0",
                                      .platform = core::PlatformEnum::LINUX, .onboarded = true,
                                      .privacy = core::PrivacyEnum::OPEN};
  const PackagedFormat format = AssetsInternalServer::packageFormat(
      analysis, application, flat, storage::byteDescriptor(static_cast<int64_t>(text.size())),
      core::Classification{.generic = core::ClassificationGenericEnum::CODE, .specific = core::ClassificationSpecificEnum::py},
      core::Ext::py, formatId, core::Role::BOTH, created, std::nullopt,
      core::FragmentFormat{.string = core::TransferableString{.raw = text}});
  return AssetsInternalServer::packageAsset(std::string("A bit of Python code"),
                                            core::AssetFormats{.iterable = {format.format}, .asset = flat}, assetId,
                                            core::MechanismEnum::MANUAL, std::string("Python Snippet"), format.reference,
                                            core::Preview{.base = format.reference}, {}, created, {});
}

// Stores assets directly (gzip of the content, then the rows) until the store holds `count`.
void fillTo(size_t count, int offset) {
  auto& s = service();
  const size_t have = parseJson(s.call("GET", "/assets").body)["iterable"].size();
  s.loop().call([&] {
    for (size_t i = have; i < count; ++i) s.storeDirectly(packagedAsset(offset + static_cast<int>(i)));
    return 0;
  });
}

double httpSecondsPerAsset = 0;

void BM_CreateTextAssetsOverHttp(benchmark::State& state) {
  auto& s = service();
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kAssets; ++i) {
      if (s.call("POST", "/assets/create", seedOf(i)).status != 200) state.SkipWithError("creation failed");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    httpSecondsPerAsset = seconds / kAssets;
    state.counters["assets_per_second"] = kAssets / seconds;
  }
  const size_t listed = parseJson(s.call("GET", "/assets").body)["iterable"].size();
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_CreateTextAssetsOverHttp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ListAssets(benchmark::State& state) {
  fillTo(static_cast<size_t>(state.range(0)), 200000);
  auto& s = service();
  for (auto _ : state) {
    const auto answer = s.call("GET", "/assets");
    if (answer.status != 200) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(answer.body.size());
  }
}
// Right after the creations: the store holds the 1,000 assets made over HTTP.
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
BENCHMARK(BM_ListAssets)->Arg(10 * kAssets)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

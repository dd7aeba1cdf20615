// How large one asset's listing can grow within the input bounds (the defaults of InputLimits):
// an asset created through POST "/assets/create" with every copied text at its bound (name,
// description, the most tags and websites, each text at its length, its application's version
// too), then GET "/assets" with only that asset. Its texts repeat in every format, tag and
// website of the asset, so the listing is a product of the counts and the lengths.
// - BM_ListingAtBounds/letters: plain ASCII letters, one byte each in JSON.
// - BM_ListingAtBounds/four_byte: characters of four UTF-8 bytes (written as they are).
// - BM_ListingAtBounds/control: control characters, six bytes each in JSON ("\u0001").
// Counters: listing_MB, the answer's size; content_copies, how many times 100 KB more content
// adds itself to the listing (the content also repeats, once per tag and website and a few more).
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <string>

#include "assets_bench_support.h"
#include "facades/application_facades.h"
#include "server/assets/assets_service.h"
#include "server/runtime/input_limits.h"

namespace {

using namespace kalvex;
using namespace kalvex::bench;
using server::testing::AssetsService;

std::string repeated(const std::string& character, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += character;
  return out;
}

// A text of `count` characters that differs from its siblings by its last four.
std::string numbered(const std::string& character, size_t count, size_t i) {
  const std::string suffix = std::to_string(10000 + i).substr(1);
  return repeated(character, count - suffix.size()) + suffix;
}

// The size of the listing of one asset made with every text at its bound, and `contentBytes` of
// content.
size_t listingAtBounds(const std::string& character, size_t contentBytes) {
  AssetsService service;
  const server::InputLimits& limits = server::InputLimits::current();
  const Json app{{"id", "app-1"},
                 {"name", "VS_CODE"},
                 {"version", repeated(character, limits.maxApplicationFieldLength)},
                 {"platform", "LINUX"},
                 {"onboarded", true},
                 {"privacy", "OPEN"}};
  service.loop().call([&] {
    storage::ApplicationDatabaseFacade(service.database(), "LOCAL").update(record::fromJson<core::Application>(app));
    return 0;
  });
  Json tags = Json::array(), websites = Json::array();
  for (size_t i = 0; i < limits.maxTagsPerAsset; ++i) tags.push_back({{"text", numbered(character, limits.maxTagLength, i)}});
  for (size_t i = 0; i < limits.maxWebsitesPerAsset; ++i) {
    websites.push_back({{"url", "https://" + numbered(character, limits.maxWebsiteUrlLength - 8, i)},
                        {"name", numbered(character, limits.maxWebsiteNameLength, i)}});
  }
  const Json metadata{{"name", repeated(character, limits.maxAssetNameLength)},
                      {"description", repeated(character, limits.maxAssetDescriptionLength)},
                      {"tags", tags},
                      {"websites", websites}};
  const std::string content = "Notes: " + std::string(contentBytes, 'y');
  const Json seed{{"type", "SEEDED_ASSET"},
                  {"asset",
                   {{"application", app},
                    {"format", {{"fragment", {{"string", {{"raw", content}}}}}}},
                    {"metadata", metadata}}}};
  const auto created = service.call("POST", "/assets/create", seed.dump());
  if (created.status != 200) throw std::runtime_error("creation failed: " + created.body.substr(0, 300));
  const auto [status, listing] = getLong(service.port(), "/assets");
  if (status != 200) throw std::runtime_error("listing failed");
  return listing.size();
}

void BM_ListingAtBounds(benchmark::State& state, std::string character) {
  spdlog::set_level(spdlog::level::warn);
  size_t plain = 0, withContent = 0;
  for (auto _ : state) {
    plain = listingAtBounds(character, 0);
    withContent = listingAtBounds(character, 100000);
  }
  state.counters["listing_MB"] = static_cast<double>(plain) / 1e6;
  state.counters["content_copies"] = static_cast<double>(withContent - plain) / 100000.0;
}

BENCHMARK_CAPTURE(BM_ListingAtBounds, letters, std::string("x"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingAtBounds, four_byte, std::string("\U0001F600"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingAtBounds, control, std::string("\x01"))->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

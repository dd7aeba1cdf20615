// Packaging 1,000 text formats (row read, content gunzip, full record, JSON text) against only
// gunzipping the same content files: how much of a cold packaging is the decompression.
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "common/json.h"
#include "facades/assets_database_facade.h"
#include "facades/content/content_file.h"
#include "facades/formats_database_facade.h"
#include "facades/package/package.h"

namespace kalvex::storage::bench {
namespace {

constexpr int kFormats = 1000;

BenchStore& store() {
  // Filled once per process: each of the 1,000 assets goes through the assets facade with one text
  // format, whose content file is written to disk first.
  static BenchStore* s = [] {
    auto* s = new BenchStore();
    AssetsDatabaseFacade assets(*s->db, "LOCAL");
    s->db->transaction([&] {
      for (int i = 0; i < kFormats; ++i) {
        const std::string id = "f" + std::to_string(i), asset = "a" + std::to_string(i);
        writeContentFile(contentFilePath(s->dir.string(), id), BenchStore::text(i));
        core::Asset a;
        a.id = asset;
        a.creator = "bench";
        a.created = core::GroupedTimestamp{};
        a.updated = core::GroupedTimestamp{};
        // The asset's formats, preview and original all name the same format id as the content
        // file written above.
        a.formats = core::AssetFormats{.iterable = {BenchStore::textFormat(id, asset)}, .asset = core::FlattenedAsset{}};
        a.preview = core::Preview{.base = core::ReferencedFormat{.id = id}};
        a.original = core::ReferencedFormat{.id = id};
        a.mechanism = core::MechanismEnum::MANUAL;
        assets.create(a);
      }
    });
    return s;
  }();
  return *s;
}

void BM_PackageFormatsCold(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) {
    FormatsDatabaseFacade::cache() = FormatsCache{};  // every content file read and gunzipped again
    size_t bytes = 0;
    for (int i = 0; i < kFormats; ++i) {
      // Each format is packaged from its row as the full record for "LOCAL" and counted by the
      // length of its JSON text.
      const auto row = s.db->getFormat("f" + std::to_string(i));
      bytes += dumpJson(record::toJson(Package::format(*s.db, row, "LOCAL"))).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kFormats);
}
BENCHMARK(BM_PackageFormatsCold)->Unit(benchmark::kMillisecond);

void BM_GunzipOnly(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) {
    size_t bytes = 0;
    for (int i = 0; i < kFormats; ++i) {
      // Reads and decompresses the same 1,000 content files with no row read, packaging or JSON,
      // so this time can be set against the cold pass above.
      bytes += DecompressFile::decompressFile(readWholeFile(contentFilePath(s.dir.string(), "f" + std::to_string(i)))).size();
    }
    // Passing the summed sizes to DoNotOptimize keeps the compiler from dropping the
    // decompression.
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kFormats);
}
BENCHMARK(BM_GunzipOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvex::storage::bench

// A snapshot of 10,000 assets (one text format each) packaged as flattened JSON.
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "common/json.h"
#include "facades/assets_database_facade.h"
#include "facades/content/content_file.h"
#include "facades/formats_database_facade.h"
#include "facades/package/package.h"

namespace kalvex::storage::bench {
namespace {

constexpr int kAssets = 10000;

BenchStore& store() {
  // The store is filled once per process on first use and never freed, so every run reads the same
  // 10,000 assets, and the fill happens outside the timed loop.
  static BenchStore* s = [] {
    auto* s = new BenchStore();
    s->db->transaction([&] {
      for (int i = 0; i < kAssets; ++i) {
        const std::string id = "f" + std::to_string(i), asset = "a" + std::to_string(i);
        // The content file is written to disk beside the rows, and the asset's preview and
        // original both refer to that same format id.
        writeContentFile(contentFilePath(s->dir.string(), id), BenchStore::text(i));
        s->db->createAsset(database::MoorAsset{.id = asset,
                                               .name = "asset " + std::to_string(i),
                                               .creator = "bench",
                                               .preview = core::FlattenedPreview{.base = id},
                                               .original = id,
                                               .created = DateTime::now().toLocal(),
                                               .updated = DateTime::now().toLocal()});
        FormatsDatabaseFacade::staticCreate(*s->db, BenchStore::textFormat(id, asset), "LOCAL");
      }
    });
    return s;
  }();
  return *s;
}

void BM_SnapshotFlattenedJson(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) {
    Json list = Json::array();
    // Each pass reads every asset row, packages it as a flattened asset for "LOCAL", and turns the
    // whole list into one JSON text, whose size is kept so the work cannot be dropped.
    for (const auto& row : s.db->allAssets()) list.push_back(record::toJson(Package::flattenedAsset(row, *s.db, "LOCAL")));
    benchmark::DoNotOptimize(dumpJson(list).size());
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_SnapshotFlattenedJson)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kalvex::storage::bench

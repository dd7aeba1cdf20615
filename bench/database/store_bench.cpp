// Inserting and reading back rows of the store, in one transaction and one statement each.
#include <utility>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <random>

#include "database/database.h"

namespace kalvex::database {
namespace {

// An empty store opened in a fresh directory under the system temporary folder, and removed with
// everything in it when the object is destroyed.
class BenchStore {
 public:
  BenchStore() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("kalvex-db-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    DatabaseOptions o;
    o.dataDirectory = [d = dir_] { return d; };
    o.machineName = [] { return std::string("bench"); };
    db_ = std::make_unique<Database>(loop_, std::move(o));
    db_->open();
  }
  ~BenchStore() {
    // The database is closed before its directory is removed, so its files are not deleted while
    // it still has them open.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  Database& db() { return *db_; }

 private:
  std::filesystem::path dir_;
  boost::asio::io_context loop_;
  std::unique_ptr<Database> db_;
};

// Ids and times grow with i, while assets repeat every 100 tags: tag 250 belongs to asset-50 and
// is stamped at 250,000,000 microseconds.
MoorTag tag(int i) {
  return MoorTag{.id = "tag-" + std::to_string(i), .tagText = "text " + std::to_string(i),
                 .mechanism = core::MechanismEnum::MANUAL, .asset = "asset-" + std::to_string(i % 100),
                 .created = DateTime::fromMicros(int64_t{i} * 1'000'000, false),
                 .updated = DateTime::fromMicros(int64_t{i} * 1'000'000, false)};
}

void InsertAndReadTenThousandTags(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The store is built outside the timing, so each iteration measures only the inserts in one
    // transaction and one read of all rows.
    state.PauseTiming();
    BenchStore store;
    state.ResumeTiming();
    store.db().transaction([&] {
      for (int i = 0; i < rows; ++i) store.db().createTag(tag(i));
    });
    auto all = store.db().allTags();
    benchmark::DoNotOptimize(all.data());
    if (static_cast<int>(all.size()) != rows) state.SkipWithError("lost rows");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(InsertAndReadTenThousandTags)->Arg(10'000)->Unit(benchmark::kMillisecond);

void GetByIdentifier(benchmark::State& state) {
  BenchStore store;
  store.db().transaction([&] {
    for (int i = 0; i < 1000; ++i) store.db().createTag(tag(i));
  });
  int i = 0;
  for (auto _ : state) {
    // i++ % 1000 cycles through the thousand ids inserted above, so every lookup finds an existing
    // row.
    auto row = store.db().getTag("tag-" + std::to_string(i++ % 1000));
    benchmark::DoNotOptimize(row.id.data());
  }
}
BENCHMARK(GetByIdentifier);

}  // namespace
}  // namespace kalvex::database

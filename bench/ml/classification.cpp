// Classification throughput: preprocessing alone, each classifier, and the whole path the assets
// server takes for a new text format (code or text, then the language, then the prior).
#include <benchmark/benchmark.h>

#include <string>

#include "ml/facades/asset_classify_facade.h"
#include "ml/preprocessing/text_normalization.h"
#include "ml/tokenizers/char_ngram.h"

namespace {

using kalvex::ml::AssetClassifyFacade;

const std::string kPython =
    "import json\nfrom pathlib import Path\n\n\ndef load(path):\n    with open(path) as handle:\n"
    "        return json.load(handle)\n\n\nclass Store:\n    def __init__(self, folder):\n"
    "        self.folder = Path(folder)\n\n    def items(self):\n        for file in sorted(self.folder.glob('*.json')):\n"
    "            yield load(file)\n";

const std::string kProse =
    "The council met on Thursday to discuss the new park. Most residents welcomed the plan, although some "
    "asked for more housing instead. Work should begin in the spring and take about two years, and a public "
    "meeting will present the designs at the library next month. Everyone is invited to come and share ideas.";

AssetClassifyFacade& facade() {
  static auto instance = [] {
    auto f = AssetClassifyFacade::fromBundle(KALVEX_SOURCE_DIR);
    f->booted().get();
    return f;
  }();
  return *instance;
}

std::string repeated(const std::string& text, std::size_t length) {
  std::string out;
  while (out.size() < length) out += text;
  return out.substr(0, length);
}

// The boot that the first creation after a start waits for: reading the four assets, creating
// both interpreters and parsing both vocabularies.
void BM_Boot(benchmark::State& state) {
  for (auto _ : state) {
    auto f = AssetClassifyFacade::fromBundle(KALVEX_SOURCE_DIR);
    f->booted().get();
    benchmark::DoNotOptimize(f);
  }
  state.SetLabel("both models");
}
BENCHMARK(BM_Boot)->Unit(benchmark::kMillisecond);

void BM_NGrams512(benchmark::State& state) {
  auto text = kalvex::ml::toUtf16(repeated(kPython, 2000));
  for (auto _ : state) benchmark::DoNotOptimize(kalvex::ml::bigramsThenTrigrams(text, 512));
}
BENCHMARK(BM_NGrams512);

void BM_IsCodeFirstChunkCode(benchmark::State& state) {
  auto& f = facade();
  for (auto _ : state) benchmark::DoNotOptimize(f.isCode(kPython));
}
BENCHMARK(BM_IsCodeFirstChunkCode);

// Prose is judged chunk by chunk to the end: one model run per 100 characters.
void BM_IsCodeProse(benchmark::State& state) {
  auto& f = facade();
  auto text = repeated(kProse, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.isCode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_IsCodeProse)->Arg(300)->Arg(3000);

void BM_ClassifyLanguage(benchmark::State& state) {
  auto& f = facade();
  auto text = repeated(kPython, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.classifyLanguage(text));
}
BENCHMARK(BM_ClassifyLanguage)->Arg(200)->Arg(2000);

void BM_NewTextFormat(benchmark::State& state) {
  auto& f = facade();
  std::vector<std::string> context{"py", "js"};
  for (auto _ : state) {
    if (*f.isCode(kPython).isCode) {
      auto language = f.classifyLanguage(kPython);
      benchmark::DoNotOptimize(f.classifyLanguageWithPrior(language, context, std::string("py")));
    }
  }
}
BENCHMARK(BM_NewTextFormat);

}  // namespace

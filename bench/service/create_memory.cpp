// Memory and time of one large POST "/assets/create" on the built kalvex-os, each case on a
// freshly started service in a scratch home directory (development settings): text fragments of
// 1 to 60 MiB, a 12 MiB fragment given as a byte list (a body of about 48 MiB) and a 4 MiB code
// fragment. Per case: body_MiB, seconds (the request's wall time), peak_above_idle_MiB (VmHWM
// after the answer less VmHWM before it, the models already loaded by a small creation) and
// load1, the machine's load when the case ended: time figures move with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/service_process.h"
#include "common/json.h"
#include "process_status.h"
#include "server/support/http_call.h"
#include "service/temp_dir.h"

namespace {

using namespace kalvex;
using namespace kalvex::bench;
using Clock = std::chrono::steady_clock;

const Json kApplication{{"id", "app-1"}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                        {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};

enum class Form { Text, ByteList, Code };

// Numbered lines cut to `bytes` bytes: prose, or Python functions.
std::string content(Form form, size_t bytes) {
  std::string text;
  text.reserve(bytes + 256);
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += form == Form::Code ? "def handler_" + n + "(event):\n    return event.get('value', " + n + ") * 2\n\n"
                               : "Line " + n + ": the review of the quarterly notes moves to Thursday afternoon.\n";
  }
  text.resize(bytes);
  return text;
}

std::string seed(Form form, size_t bytes) {
  const std::string text = content(form, bytes);
  Json fragment;
  if (form == Form::ByteList) {
    Json raw = Json::array();
    for (const unsigned char c : text) raw.push_back(c);
    fragment = {{"bytes", {{"raw", std::move(raw)}}}};
  } else {
    fragment = {{"string", {{"raw", text}}}};
  }
  return Json{{"type", "SEEDED_ASSET"}, {"asset", {{"application", kApplication}, {"format", {{"fragment", fragment}}}}}}
      .dump();
}

std::string developmentSettings() {
  std::ifstream in(std::string(KALVEX_SOURCE_DIR) + "/config/development.env");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_Create(benchmark::State& state, Form form, int mebibytes) {
  const std::string body = seed(form, static_cast<size_t>(mebibytes) << 20);
  for (auto _ : state) {
    service::testing::TempDir home;
    service::testing::ServiceProcess process(home.path(), developmentSettings());
    const auto found = process.waitFor(R"(Serving data on port (\d+))");
    if (!found) {
      state.SkipWithError("the service did not start");
      return;
    }
    const auto port = static_cast<unsigned>(std::stoul(*found));
    auto post = [&](const std::string& path, const std::string& text) {
      return server::testing::httpCall(port, "POST", path, {"Content-Type: application/json"}, text,
                                       std::chrono::seconds(1200));
    };
    // Both models load with the first creations: that belongs to the idle figures.
    if (post("/applications/register", kApplication.dump()).status != 200 ||
        post("/assets/create", seed(Form::Text, 200)).status != 200 ||
        post("/assets/create", seed(Form::Code, 200)).status != 200) {
      state.SkipWithError("registering or the first creations failed");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = statusOf(process.pid())["VmHWM"];
    const auto start = Clock::now();
    const auto answer = post("/assets/create", body);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double peak = statusOf(process.pid())["VmHWM"];
    if (answer.status != 200) state.SkipWithError("the creation failed");
    state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
    state.counters["answer_MiB"] = static_cast<double>(answer.body.size()) / (1 << 20);
    state.counters["seconds"] = seconds;
    state.counters["peak_above_idle_MiB"] = (peak - idle) / 1024;
    state.counters["load1"] = loadAverage();
  }
}

BENCHMARK_CAPTURE(BM_Create, text_1MiB, Form::Text, 1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, text_4MiB, Form::Text, 4)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, text_8MiB, Form::Text, 8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, text_16MiB, Form::Text, 16)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, text_60MiB, Form::Text, 60)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, byte_list_12MiB, Form::ByteList, 12)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Create, code_4MiB, Form::Code, 4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

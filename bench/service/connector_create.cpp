// Asset creation through a connector against the same creation posted to "/assets/create"
// directly, both over HTTP on the running service (analytics off, as in development).
// - BM_DirectCreate: POST "/assets/create" with a plain-text seed; assets_per_second.
// - BM_ConnectorCreate: POST "/<VS Code connector>/create" with the same text: the route stage,
//   the dispatch through the ten connector middlewares, the connect gate, the loopback call to
//   "/assets/create" and the creation's own track request (sent without waiting);
//   assets_per_second.
// The ratio of the two (connector time over direct time per creation) is printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/service_process.h"
#include "common/json.h"
#include "server/support/http_call.h"
#include "service/temp_dir.h"

namespace {

using namespace kalvex;
using Clock = std::chrono::steady_clock;

constexpr int kCreations = 300;

struct Service {
  service::testing::TempDir home;
  service::testing::ServiceProcess process{home.path(), "dbMode=LOCAL\n"};
  unsigned port = 0;
  std::string connector;

  Service() {
    if (auto found = process.waitFor(R"(Serving data on port (\d+))")) port = std::stoul(*found);
    const auto context = call("POST", "/connect",
                              R"({"application":{"name":"VS_CODE","version":"1.0.0","platform":"LINUX"}})");
    if (context.status == 200) connector = parseJson(context.body)["application"]["id"];
  }
  server::testing::HttpResult call(const std::string& method, const std::string& target, const std::string& body) {
    return server::testing::httpCall(port, method, target, {"Content-Type: application/json"}, body);
  }
};

// Destroyed at exit, which ends the service process.
Service& service() {
  static Service made;
  return made;
}

std::string text(int i) {
  return "Notes from meeting number " + std::to_string(i) +
         ": the team agreed to move the review to Thursday afternoon and to send the agenda by email.";
}

std::string directSeed(int i) {
  const Json app{{"id", service().connector}, {"name", "VS_CODE"}, {"version", "1.0.0"},
                 {"platform", "LINUX"},       {"onboarded", false}, {"privacy", "OPEN"}};
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", app}, {"format", {{"fragment", {{"string", {{"raw", text(i)}}}}}}}}}}
      .dump();
}

std::string connectorSeed(int i) {
  return Json{{"asset", {{"format", {{"fragment", {{"string", {{"raw", text(i)}}}}}}}}}}.dump();
}

double secondsPerCreation[2] = {0, 0};

void run(benchmark::State& state, int which) {
  auto& s = service();
  if (s.connector.empty()) {
    state.SkipWithError("the service did not start or the connect failed");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kCreations; ++i) {
      const auto answer = which == 0 ? s.call("POST", "/assets/create", directSeed(i))
                                     : s.call("POST", "/" + s.connector + "/create", connectorSeed(i));
      if (answer.status != 200) {
        state.SkipWithError("a creation failed");
        return;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    secondsPerCreation[which] = seconds / kCreations;
    state.counters["assets_per_second"] = kCreations / seconds;
  }
  if (which == 1 && secondsPerCreation[0] > 0) {
    state.counters["connector_over_direct"] = secondsPerCreation[1] / secondsPerCreation[0];
  }
}

void BM_DirectCreate(benchmark::State& state) { run(state, 0); }
void BM_ConnectorCreate(benchmark::State& state) { run(state, 1); }

BENCHMARK(BM_DirectCreate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectorCreate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

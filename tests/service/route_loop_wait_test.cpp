// The routes whose work grows with the store keep the loop free while they answer: at a few
// thousand assets, a health probe asked every few milliseconds meanwhile is answered within a
// bound that a route working on the loop breaks by seconds (so it holds on a loaded machine).
// The routes are a plain table: a route of this kind is added as one row. "STREAM" rows open the
// assets stream (body "deflate": a client that offers permessage-deflate) and read its first
// message, the whole collection.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "common/json.h"
#include "server/assets/packaged_asset.h"
#include "server/support/health_probe.h"
#include "server/support/websocket_client.h"
#include "service/connector_servers/connectors_service.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;
using server::testing::HttpResult;
using testing::ConnectorsService;
namespace asio = server::asio;
namespace beast = server::beast;
using server::tcp;

constexpr int kAssets = 5000;
constexpr auto kLongestHealthWait = 1000ms;

struct Route {
  std::string method, target, body;
};
void PrintTo(const Route& route, std::ostream* out) { *out << route.method << ' ' << route.target; }

// A Python fragment unlike every stored snippet: saving it is advised, and the answer lists every
// stored asset compared.
const std::string kUnlikeFragment =
    Json{{"asset",
          {{"format",
            {{"fragment",
              {{"string",
                {{"raw", "@dataclass\nclass Point:\n    x: int = 0\n    y: int = 0\n\n    @property\n"
                         "    def norm(self):\n        return {'x': self.x, 'pairs': [(a, b) for a, b in zip([1], [2])]}\n"}}},
               {"metadata", {{"ext", "py"}}}}}}}}}}
        .dump();

// "{connector}" stands for a connected plug-in's identifier.
const std::vector<Route> kRoutes = {
    {"GET", "/assets/related", ""},
    {"GET", "/{connector}/snapshot", ""},
    {"GET", "/assets/search?query=a", ""},
    {"POST", "/{connector}/suggestion", kUnlikeFragment},
    {"STREAM", "/assets/stream", ""},
    {"STREAM", "/assets/stream", "deflate"},
};

// The first message of the assets stream, as a plain client or one that deflates reads it.
HttpResult streamMessage(int port, bool deflate) {
  asio::io_context io;
  server::testing::ClientSocket ws(io);
  ws.read_message_max(0);
  beast::websocket::permessage_deflate offer;
  offer.client_enable = deflate;
  ws.set_option(offer);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  ws.handshake("localhost:" + std::to_string(port), "/assets/stream");
  beast::flat_buffer buffer;
  const beast::error_code ec = server::testing::readWithin(io, ws, buffer, "The assets stream", 120s);
  HttpResult message;
  message.status = ec ? 500 : 200;
  message.body = ec ? ec.message() : beast::buffers_to_string(buffer.data());
  ws.close(beast::websocket::close_code::normal);
  return message;
}

// A snippet of a hundred lines that differ, as stored snippets do.
std::string snippet(int n) {
  std::string text = "def handler_" + std::to_string(n) + "(event):\n";
  for (int line = 0; line < 100; ++line) {
    text += "    value_" + std::to_string(line) + " = event.get('key_" + std::to_string(n * 41 + line) + "', " +
            std::to_string(n ^ (line * 7919)) + ")\n";
  }
  return text;
}

class RouteLoopWait : public ::testing::TestWithParam<Route> {
 protected:
  static void SetUpTestSuite() {
    s = new ConnectorsService();
    std::vector<core::Asset> assets;
    assets.reserve(kAssets);
    for (int i = 0; i < kAssets; ++i) assets.push_back(server::testing::packagedPythonAsset(snippet(i)));
    s->storeAllDirectly(assets);
    const HttpResult connected = s->call(
        "POST", "/connect", Json{{"application", {{"name", "VS_CODE"}, {"version", "1.0.0"}, {"platform", "LINUX"}}}}.dump());
    ASSERT_EQ(connected.status, 200) << connected.body;
    connector = parseJson(connected.body)["application"]["id"];
    // Every asset's text made once, as after any listing.
    ASSERT_EQ(s->call("GET", "/assets").status, 200);
  }
  static void TearDownTestSuite() {
    delete s;
    s = nullptr;
  }

  static ConnectorsService* s;
  static std::string connector;
};

ConnectorsService* RouteLoopWait::s = nullptr;
std::string RouteLoopWait::connector;

TEST_P(RouteLoopWait, HealthIsAnsweredPromptlyWhileTheRouteAnswers) {
  const Route& route = GetParam();
  std::string target = route.target;
  if (const size_t at = target.find("{connector}"); at != std::string::npos) {
    target.replace(at, std::string("{connector}").size(), connector);
  }
  server::testing::HealthProbe probe(s->port(), 60s);
  const HttpResult answer = route.method == "STREAM"
                                ? streamMessage(s->port(), route.body == "deflate")
                                : server::testing::httpCall(s->port(), route.method, target,
                                                            {"Content-Type: application/json"}, route.body, 120s);
  const auto longest = probe.stop();
  EXPECT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  EXPECT_GT(answer.body.size(), kAssets * 100u) << answer.body.substr(0, 600);
  EXPECT_EQ(probe.failures(), 0) << target << ": health answered other than 200 (" << probe.answers() << " probes)";
  EXPECT_LE(longest, kLongestHealthWait)
      << target << ": health waited " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
      << " ms (" << probe.answers() << " probes)";
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteLoopWait, ::testing::ValuesIn(kRoutes), [](const auto& info) {
  std::string name;
  for (const char c : info.param.method + info.param.target + (info.param.body == "deflate" ? "_deflate" : ""))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace kalvex::service

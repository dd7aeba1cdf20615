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

// The longest wait of a health probe while `method target` answers, with the answer.
std::pair<std::chrono::milliseconds, HttpResult> healthWaitWhile(ConnectorsService& s, const std::string& method,
                                                                 const std::string& target, const std::string& body) {
  server::testing::HealthProbe probe(s.port(), 60s);
  HttpResult answer = method == "STREAM" ? streamMessage(s.port(), body == "deflate")
                                         : server::testing::httpCall(s.port(), method, target,
                                                                     {"Content-Type: application/json"}, body, 120s);
  const auto longest = probe.stop();
  EXPECT_EQ(probe.failures(), 0) << target << ": health answered other than 200 (" << probe.answers() << " probes)";
  return {std::chrono::duration_cast<std::chrono::milliseconds>(longest), std::move(answer)};
}

class RouteLoopWait : public ::testing::TestWithParam<Route> {
 protected:
  static void SetUpTestSuite() {
    s = new ConnectorsService();
    connector = s->storeVariedAndConnect(kAssets);
    ASSERT_FALSE(connector.empty());
    // Every asset's text made once, as after any listing; a first listing of this many takes
    // seconds on a loaded machine, so it has the same limit as the routes' calls.
    ASSERT_EQ(server::testing::httpCall(s->port(), "GET", "/assets", {}, "", 120s).status, 200);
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
  const auto [longest, answer] = healthWaitWhile(*s, route.method, target, route.body);
  EXPECT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  EXPECT_GT(answer.body.size(), kAssets * 100u) << answer.body.substr(0, 600);
  EXPECT_LE(longest, kLongestHealthWait) << target << ": health waited " << longest.count() << " ms";
}

// The first listing after a start finds nothing kept: the collection's order, every asset's text
// and what is kept of them are all made off the loop, and kept for the next listing.
TEST(FirstListingLoopWait, HealthIsAnsweredPromptlyWhileTheFirstListingIsMade) {
  ConnectorsService s;
  ASSERT_FALSE(s.storeVariedAndConnect(kAssets).empty());
  const auto [longest, first] = healthWaitWhile(s, "GET", "/assets", "");
  ASSERT_EQ(first.status, 200);
  EXPECT_LE(longest, kLongestHealthWait) << "health waited " << longest.count() << " ms";
  const auto kept = s.loop().call([&] { return s.assetsFacade().keptAssets(); });
  EXPECT_EQ(kept, static_cast<size_t>(kAssets)) << "the texts made were not kept";
  const HttpResult again = server::testing::httpCall(s.port(), "GET", "/assets", {}, "", 120s);
  const Json listed = parseJson(first.body)["iterable"], relisted = parseJson(again.body)["iterable"];
  ASSERT_EQ(listed.size(), static_cast<size_t>(kAssets));
  ASSERT_EQ(relisted.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(listed[i]["id"], relisted[i]["id"]) << i;
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteLoopWait, ::testing::ValuesIn(kRoutes), [](const auto& info) {
  std::string name;
  for (const char c : info.param.method + info.param.target + (info.param.body == "deflate" ? "_deflate" : ""))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace kalvex::service

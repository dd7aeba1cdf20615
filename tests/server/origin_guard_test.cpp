// Cross-origin and DNS-rebinding refusals, over real HTTP.
#include <gtest/gtest.h>

#include "server/runtime/pipeline.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using testing::answer;
using testing::FakeServer;
using testing::TestService;

TEST(OriginGuard, OriginAndHostTable) {
  FakeServer s;
  s.get("/x", answer("ok"));
  PipelineOptions options;
  options.origins = OriginPolicy({"https://app.kalvex.com/"});
  // The fake server is mounted behind the service's middlewares, so every request passes the
  // origin and host checks before it reaches "/x".
  TestService service({mount(s)}, serviceMiddlewares(std::move(options)));

  struct Case {
    std::vector<std::string> headers;
    long status;
  };
  const Case cases[] = {
      {{}, 200},  // native plug-ins send no Origin
      {{"Origin: chrome-extension://abcdef"}, 200},
      {{"Origin: moz-extension://1234-5678"}, 200},
      {{"Origin: safari-web-extension://ABC"}, 200},
      {{"Origin: vscode-webview://webview-id"}, 200},
      {{"Origin: http://localhost"}, 200},
      {{"Origin: http://localhost:3000"}, 200},
      {{"Origin: http://127.0.0.1:5323"}, 200},
      {{"Origin: https://app.kalvex.com"}, 200},
      {{"Origin: HTTPS://APP.KALVEX.COM"}, 200},
      {{"Origin: https://evil.example"}, 403},
      {{"Origin: null"}, 403},
      {{"Origin: http://localhost.evil.example"}, 403},
      {{"Origin: http://localhost:80abc"}, 403},
      {{"Origin: https://localhost"}, 403},
      {{"Origin: chrome-extension://"}, 403},
      {{"Origin: https://app.kalvex.com.evil.example"}, 403},
      {{"Host: localhost"}, 200},
      {{"Host: localhost:5323"}, 200},
      {{"Host: 127.0.0.1"}, 200},
      {{"Host: LOCALHOST:1"}, 200},
      {{"Host: evil.example"}, 403},
      {{"Host: evil.example:5323"}, 403},
      {{"Host: localhost.evil.example"}, 403},
      {{"Host: 127.0.0.1:x"}, 403},
      {{"Host:"}, 400},  // curl then sends none
  };
  for (const auto& c : cases) {
    const std::string label = c.headers.empty() ? "(none)" : c.headers[0];
    // OPTIONS is tried too, so a preflight meets the same refusal as the request itself.
    for (const char* method : {"GET", "OPTIONS"}) {
      auto r = service.call(method, "/x", c.headers);
      EXPECT_EQ(r.status, c.status) << method << " " << label;
      // Every refusal, whichever header caused it, carries the one fixed JSON body.
      if (c.status == 403) {
        EXPECT_EQ(r.body, R"({"error":"Forbidden"})") << label;
      }
    }
  }
}

TEST(OriginGuard, WebAppSettingTable) {
  // Entries may be separated by commas, spaces or both, with leading space ignored; the scheme is
  // part of the match, as the https web.test case shows.
  const auto policy = OriginPolicy::fromSetting(" https://app.kalvex.com/, http://web.test:8080  https://[::1]");
  EXPECT_TRUE(policy.allowsOrigin("https://app.kalvex.com"));
  EXPECT_TRUE(policy.allowsOrigin("http://web.test:8080"));
  EXPECT_TRUE(policy.allowsOrigin("https://[::1]"));
  EXPECT_FALSE(policy.allowsOrigin("https://web.test:8080"));
  // An empty setting allows no web origin at all.
  EXPECT_FALSE(OriginPolicy::fromSetting("").allowsOrigin("https://app.kalvex.com"));

  // Each of these is malformed, and one bad entry in a list makes the whole setting fail.
  for (const char* setting : {"app.kalvex.com", "https://", "https://app.kalvex.com/path", "://host",
                              "https://host:port", "https://user@host", "https://a.test, nonsense"}) {
    try {
      OriginPolicy::fromSetting(setting);
      // Reached only when parsing did not throw.
      ADD_FAILURE() << setting << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("not an origin"), std::string::npos) << setting;
    }
  }
}

}  // namespace
}  // namespace kalvex::server

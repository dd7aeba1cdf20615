// The loopback clients against the service's own HTTP runtime (the whole middleware pipeline
// around the servers that are served today): each decoded answer is compared with what the
// route answered to a plain request.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "core/api/asset_api.h"
#include "core/api/loopback_api_client.h"
#include "core/api/well_known_api.h"
#include "server/runtime/pipeline.h"
#include "server/runtime/runtime.h"
#include "server/support/loop_thread.h"
#include "server/well_known/well_known_internal_server.h"

namespace kalvex::core {
namespace {

namespace srv = kalvex::server;

class ResourceApiServiceTest : public ::testing::Test {
 protected:
  ResourceApiServiceTest() {
    listener_ = loop_.call([this] {
      srv::Runtime runtime;
      runtime.port = srv::LoopFuture<std::vector<uint16_t>>::ready({0});
      runtime.servers = {srv::mount(wellKnown_)};
      runtime.middlewares = srv::serviceMiddlewares({});
      return std::make_unique<srv::RuntimeListener>(loop_.executor(), std::move(runtime));
    });
    port_ = loop_.run(listener_->boundPort.get());
    transport_ = std::make_unique<LoopbackApiClient>(loopbackBaseUrl(port_));
  }
  ~ResourceApiServiceTest() override {
    loop_.call([this] {
      listener_.reset();
      return 0;
    });
  }

  // The route's own answer to a plain GET.
  HttpAnswer plainGet(const std::string& path) {
    return loop_.run(HttpClient::shared().send(
        {.url = "http://127.0.0.1:" + std::to_string(port_) + path, .headers = {{"Accept", "application/json"}}}));
  }

  srv::testing::LoopThread loop_;
  srv::WellKnownInternalServer wellKnown_{[]() -> srv::Task<void> { co_return; }, "3.1.4-rc.2+build.9"};
  std::unique_ptr<srv::RuntimeListener> listener_;
  uint16_t port_ = 0;
  std::unique_ptr<LoopbackApiClient> transport_;
};

TEST_F(ResourceApiServiceTest, VersionAsTheRouteAnswersIt) {
  WellKnownApi wellKnown(*transport_);
  const std::string version = loop_.run(wellKnown.getWellKnownVersion());
  const HttpAnswer plain = plainGet("/.well-known/version");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(version, plain.body);
  EXPECT_EQ(version, "3.1.4-rc.2+build.9");
}

TEST_F(ResourceApiServiceTest, HealthThroughTheLoopbackClient) {
  static const ApiOperation kHealth{.method = "GET", .path = "/.well-known/health"};
  const std::optional<std::string> body = loop_.run(callOperation(*transport_, kHealth, {}));
  EXPECT_EQ(body, plainGet("/.well-known/health").body);
  EXPECT_EQ(body, "ok");
}

// A route that no server serves yet fails the call with the status the service answered.
TEST_F(ResourceApiServiceTest, UnservedRouteFailsWithTheServiceStatus) {
  AssetApi asset(*transport_);
  const HttpAnswer plain = plainGet("/asset/a-1");
  try {
    loop_.run(asset.assetSnapshot("a-1"));
    FAIL() << "no failure";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), plain.status);
    EXPECT_EQ(e.message(), plain.body);
  }
}

}  // namespace
}  // namespace kalvex::core

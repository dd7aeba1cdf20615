// The identity-provider client holder: one client for every reader, built from the first
// published sign-in settings.
#include <gtest/gtest.h>

#include "server/auth0/auth0_internal_server.h"
#include "server/support/loop_thread.h"

namespace kalvex::server {
namespace {

class Auth0HolderTest : public ::testing::Test {
 protected:
  ~Auth0HolderTest() override {
    loop.call([] {
      State::instance().updatePKCE(nullptr);
      return 0;
    });
  }
  void publish(std::shared_ptr<core::PKCE> pkce) {
    loop.call([&] {
      State::instance().updatePKCE(pkce);
      return 0;
    });
  }
  std::shared_ptr<core::Auth0Api> read() { return loop.run(holder.internal()); }

  testing::LoopThread loop;
  Auth0InternalServer holder;
};

TEST_F(Auth0HolderTest, EveryReaderGetsTheOneClientOnTheSettingsDomain) {
  auto pkce = std::make_shared<core::PKCE>();
  pkce->auth0 = core::Auth0{.domain = "http://127.0.0.1:9",
                            .client = "c",
                            .audience = "a",
                            .redirects = core::Auth0Redirects{},
                            .oAuth = core::OAuth{}};
  publish(pkce);
  const auto first = read();
  // A later change of the shared settings does not move the client.
  pkce->auth0->domain = "http://127.0.0.1:10";
  publish(pkce);
  const auto second = read();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->delegate().transport().baseUrl(), "http://127.0.0.1:9");
}

TEST_F(Auth0HolderTest, SettingsWithoutTheProviderFailEveryReader) {
  publish(std::make_shared<core::PKCE>());
  EXPECT_THROW(read(), TypeError);
  EXPECT_THROW(read(), TypeError);
}

}  // namespace
}  // namespace kalvex::server

// The composition root booted for real, once per test process (the runtime server exists once):
// the build tree's models, the local settings (local_settings.h), no identity provider, its own
// loop thread.
#pragma once

#include <gtest/gtest.h>

#include <future>

#include "common/install_layout.h"
#include "common/json.h"
#include "ml/native_library.h"
#include "server/runtime/state.h"
#include "server/support/http_call.h"
#include "server/support/loop_thread.h"
#include "service/local_settings.h"
#include "service/os.h"

namespace kalvex::service::testing {

class BootedOS : public ::testing::Test {
 protected:
  struct HaltLoop : ::testing::Environment {
    void TearDown() override { loop_->halt(); }
  };

  static void SetUpTestSuite() {
    if (os_) return;
    // The build tree's layout holds the models, as the executable's does.
    setInstallPrefix(KALVEX_BINARY_DIR);
    ::ml::setNativeLibraryAnchor(KALVEX_BINARY_DIR);
    loadLocalSettings();
    // As start-up does with no identity provider configured: a sign-in state without settings.
    server::State::instance().updatePKCE(std::make_shared<core::PKCE>());
    loop_ = new server::testing::LoopThread();
    std::promise<uint16_t> booted;
    loop_->call([&booted] {
      os_ = new OS(loop_->io());
      subscription_ = new Subscription(os_->stream().listen(
          [&booted](const ServerState& state) { booted.set_value(state.port); },
          [&booted](std::exception_ptr failure) { booted.set_exception(failure); }));
      return 0;
    });
    port_ = server::testing::waitWithin(booted.get_future(), "The service's boot");
    // The graph is never released, but its loop must be still before the process exits: the exit's
    // destructors close descriptors that a running accept would use.
    ::testing::AddGlobalTestEnvironment(new HaltLoop);
  }

  static server::testing::HttpResult call(const std::string& method, const std::string& target,
                                          const std::string& body = "") {
    return server::testing::httpCall(port_, method, target, {"Content-Type: application/json"}, body);
  }
  static Json json(const server::testing::HttpResult& result) { return parseJson(result.body); }

  // Never released: the service's graph lives until the process exits.
  static inline server::testing::LoopThread* loop_ = nullptr;
  static inline OS* os_ = nullptr;
  static inline Subscription* subscription_ = nullptr;
  static inline unsigned port_ = 0;
};

}  // namespace kalvex::service::testing

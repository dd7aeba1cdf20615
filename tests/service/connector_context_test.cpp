// The one connector context of the process: building a second one with the service's own
// arguments fails and leaves the first, with its servers, in place and serving.
#include <gtest/gtest.h>

#include <stdexcept>

#include "service/booted_os.h"

namespace kalvex::service {
namespace {

using testing::BootedOS;

TEST_F(BootedOS, ASecondConnectorContextIsRefusedAndTheFirstStays) {
  const std::string refusal = loop_->call([] {
    Context& first = os_->context();
    ConnectorServer& vsCode = first.vsCode();
    std::string text;
    try {
      Context::create(os_->contextArguments());
    } catch (const std::logic_error& e) {
      text = e.what();
    }
    EXPECT_EQ(&os_->context(), &first);
    EXPECT_EQ(&first.vsCode(), &vsCode);
    return text;
  });
  EXPECT_EQ(refusal, "Quorlet Server has already been initialized with a configuration.");

  const auto connected = call("POST", "/connect",
                              R"({"application":{"name":"VS_CODE","version":"1.0.0","platform":"LINUX"}})");
  EXPECT_EQ(connected.status, 200) << connected.body;
}

}  // namespace
}  // namespace kalvex::service

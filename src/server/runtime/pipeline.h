// The service's middleware list, outermost first: error, origin guard, CORS, "X-Hacker",
// request logging, then the connector dispatch slots, around the router cascade.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/middleware/error_middleware.h"
#include "server/middleware/origin_guard.h"

namespace kalvex::server {

class PKCEInternalServer;

struct PipelineOptions {
  OriginPolicy origins;
  // Crash-report capture; empty while crash reporting is off.
  CaptureFailure captureFailure;
  // The connector dispatch middlewares, in order (innermost last).
  std::vector<Middleware> dispatch;
};

std::vector<Middleware> serviceMiddlewares(PipelineOptions options);

// The origins the service answers: the web application's (its address's origin) and the listed
// extra ones everywhere, and on the browser's sign-in form post also the identity provider's
// origin and "null" (its state check guards that route). A form post refused there is answered
// by `signIn`'s page, which ends the sign-in it belongs to.
OriginPolicy serviceOriginPolicy(const std::string& webApp, const std::optional<std::string>& identityProvider,
                                 std::vector<std::string> extraOrigins = {}, PKCEInternalServer* signIn = nullptr);

// "scheme://host[:port]" of an absolute URL; the text unchanged when it has no "://".
std::string originOf(std::string_view url);

}  // namespace kalvex::server

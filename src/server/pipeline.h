// The service's middleware list, outermost first: error, origin guard, CORS, "X-Hacker",
// request logging, then the connector dispatch slots, around the router cascade.
#pragma once

#include <vector>

#include "server/middleware/error_middleware.h"
#include "server/middleware/origin_guard.h"

namespace kalvex::server {

struct PipelineOptions {
  OriginPolicy origins;
  // Crash-report capture; empty while crash reporting is off.
  CaptureFailure captureFailure;
  // The connector dispatch middlewares, in order (innermost last).
  std::vector<Middleware> dispatch;
};

std::vector<Middleware> serviceMiddlewares(PipelineOptions options);

}  // namespace kalvex::server

// Logs each request (method, path, status, duration) to the service logger; failures are
// logged at error level (the logger's crash-report sink takes them) and passed on.
#pragma once

#include "server/http/middleware.h"

namespace kalvex::server {

Middleware requestLogging();

}  // namespace kalvex::server

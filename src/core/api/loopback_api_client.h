// The one transport under every loopback client: the service's own HTTP API at
// "http://localhost:<port>", reached at 127.0.0.1. An authentication scheme stored on it serves
// every client built over it.
#pragma once

#include <cstdint>
#include <string>

#include "core/api/api_transport.h"

namespace kalvex::core {

using LoopbackApiClient = ApiTransport;

inline std::string loopbackBaseUrl(uint16_t port) { return "http://localhost:" + std::to_string(port); }

}  // namespace kalvex::core

// The one transport under every loopback client: the service's own HTTP API at
// "http://localhost:<port>", reached at 127.0.0.1. An authentication scheme stored on it serves
// every client built over it.
//
// Every request it sends carries the process's loopback key (kLoopbackKeyHeader), which tells
// the service's own calls from those of other local processes and web pages: only the former
// see the secret fields of the sign-in state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/api/api_transport.h"

namespace kalvex::core {

using LoopbackApiClient = ApiTransport;

inline constexpr const char* kLoopbackKeyHeader = "X-Kalvex-Loopback-Key";

inline std::string loopbackBaseUrl(uint16_t port) { return "http://localhost:" + std::to_string(port); }

// Random per process (256 bits), made at the first call; never logged or stored.
const std::string& loopbackKey();

// Whether a header value is this process's loopback key, compared in constant time.
bool isLoopbackKey(std::string_view value);

// The loopback transport to the service on this port, carrying the loopback key.
std::unique_ptr<LoopbackApiClient> makeLoopbackApiClient(uint16_t port);

}  // namespace kalvex::core

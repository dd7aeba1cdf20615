// The one transport under every loopback client: the service's own HTTP API at
// "http://localhost:<port>", reached at 127.0.0.1. An authentication scheme stored on it serves
// every client built over it.
//
// Every request it sends carries the process's loopback key (kLoopbackKeyHeader), which tells
// the service's own calls from those of other local processes and web pages: only the former
// see the secret fields of the sign-in state.
//
// A failure the service answers with its own status and message (a full disk, another
// program's lock on the store, a damaged content file, a refused request) comes back from a
// loopback call as an AnsweredApiError: the request that made the call answers it the same way,
// so its client learns what the store said instead of a bare 500.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/answered_failure.h"
#include "common/errors.h"
#include "core/api/api_transport.h"

namespace kalvex::core {

using LoopbackApiClient = ApiTransport;

// An ApiError whose answer the service gave for a failure that is no fault of its own.
class AnsweredApiError : public ApiError, public AnsweredFailure {
 public:
  AnsweredApiError(int status, std::string body, std::string message)
      : ApiError(status, std::move(body)), AnsweredFailure(status, std::move(message)) {}
};

// The message of a failure answer that the service gave with its own text ({"error": <text>}
// alone, other than the generic "Internal Server Error"), or nothing.
std::optional<std::string> answeredFailureMessage(int status, const std::string& body);

inline constexpr const char* kLoopbackKeyHeader = "X-Kalvex-Loopback-Key";

inline std::string loopbackBaseUrl(uint16_t port) { return "http://localhost:" + std::to_string(port); }

// Random per process (256 bits), made at the first call; never logged or stored.
const std::string& loopbackKey();

// Whether a header value is this process's loopback key, compared in constant time.
bool isLoopbackKey(std::string_view value);

// The loopback transport to the service on this port, carrying the loopback key.
std::unique_ptr<LoopbackApiClient> makeLoopbackApiClient(uint16_t port);

}  // namespace kalvex::core

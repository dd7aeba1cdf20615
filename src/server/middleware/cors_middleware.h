// CORS: preflight OPTIONS answered at once, and every answer readable from any origin.
// (Which origins may call at all is the origin guard's decision, ahead of this one.)
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "server/http/middleware.h"

namespace kalvex::server {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCorsHeaders{{
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Headers", "*"},
}};

// The answer with the two CORS headers set (replacing headers of the same name).
Response addCorsHeaders(Response answer);

// The shared CORS middleware.
const Middleware& cors();

}  // namespace kalvex::server

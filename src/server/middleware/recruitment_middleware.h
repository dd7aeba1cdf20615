// Adds the fixed "X-Hacker" header to every answer that comes back from the pipeline.
#pragma once

#include <string_view>

#include "server/http/middleware.h"

namespace kalvex::server {

inline constexpr std::string_view kRecruitmentHeader = "X-Hacker";
inline constexpr std::string_view kRecruitmentText =
    "Reading our headers? You might enjoy building them: apply at https://kalvex.com/careers";

const Middleware& recruitment();

}  // namespace kalvex::server

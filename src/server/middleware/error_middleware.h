// The outermost middleware: every failure inside the pipeline becomes a JSON answer.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "server/http/middleware.h"

namespace kalvex::server {

// Captures a failure with the crash reporter and gives the report's identifier, or nothing
// when crash reporting is off.
using CaptureFailure = std::function<Task<std::optional<std::string>>(std::exception_ptr)>;

// 500 {"error":"Internal Server Error"[,"eventId":"<id>"]} with the CORS headers and
// "Content-Type" "application/json". The failure's text never reaches the answer, except for an
// AnsweredFailure (common/answered_failure.h): its own status and {"error":"<its message>"},
// without a report.
Middleware errorMiddleware(CaptureFailure capture = nullptr);

}  // namespace kalvex::server

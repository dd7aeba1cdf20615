// Logs one line per request through the service logger: a debug line after a handler answered,
// an error line when it failed (the failure then goes on to the error middleware, which answers
// it and reports it), an info line when the stop ended it (common/ended_by_stop.h).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "server/http/middleware.h"

namespace kalvex::server {

Middleware requestLogging();

// "<start> <elapsed> <method> [<status>] <path>[?<query>]": the start as local ISO time without
// zone, the elapsed time as h:mm:ss.ffffff padded on the left to 15, the method padded on the
// right to 7. Query values are masked: they can carry sign-in codes and tokens.
std::string requestLogLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method, int status,
                           std::string_view path, std::string_view query);
// The failure form: start, elapsed, method and target separated by tabs, then the failure text.
std::string requestFailureLine(DateTime start, std::chrono::microseconds elapsed, std::string_view method,
                               std::string_view path, std::string_view query, std::string_view failure);

// "0:00:00.004512".
std::string elapsedText(std::chrono::microseconds elapsed);
// "a=********&b=********": keys kept, values hidden.
std::string maskedQuery(std::string_view query);

}  // namespace kalvex::server

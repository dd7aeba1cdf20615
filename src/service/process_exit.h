// The one way the service process ends on purpose: the window's "Stop Server", the tray's quit,
// the desktop's "quit" call, SIGTERM and SIGINT, and a finished or failed start all come here.
#pragma once

#include <functional>

#include "common/stream.h"

namespace kalvex::service {

// Ends the process at once with `code`. Nothing in the object graph is closed on the way out,
// but the steps asked for with `beforeExit` run, and standard output, the log file and the
// crash-report queue are given their chance to finish. Safe from any thread.
[[noreturn]] void exitProcess(int code);

// Runs `step` when the process ends through exitProcess (once, on the thread that ends it; a
// step that throws is logged), until the handle is cancelled.
Subscription beforeExit(std::function<void()> step);

}  // namespace kalvex::service

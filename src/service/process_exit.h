// The one way the service process ends on purpose: the window's "Stop Server", the tray's quit,
// the desktop's "quit" call, SIGTERM and SIGINT, and a finished or failed start all come here.
//
// A stop asked for with stopProcess runs the service's orderly stop first (requests in flight
// finished or refused, the store closed so that its log is folded into the store file), then
// exitProcess. The process still ends with std::_Exit: the loop, the toolkit and worker threads
// are running when the exit comes, and static destructors run under them crashed; everything
// that must reach the disk is closed or flushed here instead.
#pragma once

#include <chrono>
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

// How long an orderly stop may take before the process ends anyway.
inline constexpr std::chrono::seconds kStopLimit{8};

// The service's orderly stop: called once with the exit code, on the thread that asks for the
// stop; it must end the process with exitProcess(code) when it is done. Without one, a stop is
// exitProcess at once.
void setOrderlyStop(std::function<void(int code)> stop);

// Asks for the orderly stop and returns at once; the first call wins. The process ends within
// kStopLimit whether or not the orderly stop has finished. Safe from any thread.
void stopProcess(int code);

}  // namespace kalvex::service

// The one way the service process ends on purpose: the window's "Stop Server", the tray's quit,
// the desktop's "quit" call and a finished or failed start all come here.
#pragma once

namespace kalvex::service {

// Ends the process at once with `code`. Nothing in the object graph is closed on the way out,
// but standard output, the log file and the crash-report queue are given their chance to finish.
// Safe from any thread.
[[noreturn]] void exitProcess(int code);

}  // namespace kalvex::service

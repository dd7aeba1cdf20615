// The desktop face of the service: the status window, its menu bar and the tray on the UI
// thread, with the service loop on a thread of its own. The two sides only post to each other:
// the state stream's events come in, the tray's commands go out over the UI-interactions
// channel.
#pragma once

#include <utility>  // before Asio, which needs it with Boost 1.74

#include <boost/asio/io_context.hpp>
#include <string>

#include "service/state_stream.h"

namespace kalvex::face {

// Whether there is a display to show the window on: a Qt platform named in QT_QPA_PLATFORM (as
// the tests do with "offscreen"), or WAYLAND_DISPLAY or DISPLAY naming a server whose socket is
// there (a network display is taken on trust).
bool displayAvailable();

// Runs the desktop until the process ends, which it never returns from: "Stop Server", the
// tray's quit and the channel's quit all end the process through its one exit path. Call on the
// main thread, before `loop` runs; the composition root's `states` get their window listener here.
[[noreturn]] void run(int argc, char** argv, boost::asio::io_context& loop, service::StateStream& states);

// A start that failed before the service existed: the window's error face with `reason` until
// the user stops it, then exit code 1. `loop` runs meanwhile, so that a second start still
// reaches this process.
[[noreturn]] void runFailedStart(int argc, char** argv, boost::asio::io_context& loop, const std::string& reason);

// Shows the window again, restored and raised, from any thread (a second start of the program);
// nothing before the window exists.
void bringWindowBack();

}  // namespace kalvex::face

// Opening a URL in the system browser.
//
// The browser program is started directly with the URL as its one argument (no shell, so
// nothing in the URL can start another command) and is not waited for.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kalvex::server {

// How a server opens the browser; tests put a recorder in its place.
using UrlLauncher = std::function<void(const std::string& url)>;

// The program for the system's name: "x-www-browser" on "linux", "open" on "macos". Any other
// system fails with std::logic_error "Unsupported platform: <name>".
std::string browserProgramFor(std::string_view system);

// This system's name: "linux", "macos" or "windows".
std::string_view systemName();

// Starts the browser program of this system with the URL and returns at once. A program that
// cannot be started fails with std::runtime_error.
void openInSystemBrowser(const std::string& url);

}  // namespace kalvex::server

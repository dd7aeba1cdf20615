// The answers of `kalvex-os --help` and `kalvex-os --version`.
#pragma once

#include <string>

namespace kalvex {

// What the program is, the options it takes, where its settings, data and logs live, and the
// manual page; ends with a line end.
std::string usageText();
// "kalvex-os <version>" and a line end.
std::string versionText();

}  // namespace kalvex

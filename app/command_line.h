// The options of `kalvex-os`, read the way users type them.
//
//   kalvex-os [--env-file FILE | --env-file=FILE] [--] [LINK...]
//   kalvex-os -h | --help | -V | --version
//
// Options are read only up to the first argument that is not one (or "--"), so a link and
// everything after it are passed on as they are. Before that, an argument that starts with "-"
// and is no option is a usage error: a typo must not become a link handed to the running service.
#pragma once

#include <string>
#include <vector>

namespace kalvex {

struct CommandLine {
  std::string envFile;  // empty: the user's usual settings file
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;  // links and other arguments after the options
  // Set when the options cannot be read: one line naming the argument, without the line end.
  // Nothing is then to be started or handed over, and `operands` is empty.
  std::string error;
};

CommandLine readCommandLine(const std::vector<std::string>& arguments);

}  // namespace kalvex

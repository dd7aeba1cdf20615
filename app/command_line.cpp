/*
 * Reads the arguments from left to right as options until "--" or the first argument that does not
 * start with "-", then copies that argument and all later ones into the operands. Help and version
 * only set flags. An unknown option, or an --env-file without a file, stops the reading at once
 * with a usage error.
 */
#include "app/command_line.h"

#include "common/console_line.h"

namespace kalvex {

namespace {

std::string usageError(const std::string& what) { return "kalvex-os: " + what + "; see 'kalvex-os --help'"; }

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  static const std::string kEnvFileAssigned = "--env-file=";
  CommandLine line;
  size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (!argument.starts_with("-")) break;
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version" || argument == "-V") {
      line.version = true;
    } else if (argument == "--env-file" || argument.starts_with(kEnvFileAssigned)) {
      if (argument.starts_with(kEnvFileAssigned)) {
        line.envFile = argument.substr(kEnvFileAssigned.size());
      } else {
        // In the separate form the next argument is taken whatever it is, even one starting with
        // "-"; with none left the file stays empty and the error below follows.
        line.envFile = i + 1 < arguments.size() ? arguments[++i] : "";
      }
      if (line.envFile.empty()) {
        line.error = usageError("option '--env-file' needs a file");
        return line;
      }
    } else {
      line.error = usageError("unknown option '" + controlEscaped(argument) + "'");
      return line;
    }
  }
  // i is the index of the first operand, past "--" when that ended the options: ["--env-file=a",
  // "--", "-x"] gives the file "a" and the operands ["-x"].
  line.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return line;
}

}  // namespace kalvex

// The logger's levels and the labels that start every log line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace kalvex::service {

enum class LogLevel { verbose, debug, info, warning, error, wtf };

struct LevelStyle {
  LogLevel level;
  spdlog::level::level_enum spdlogLevel;
  std::string_view label;
  std::optional<int> colour;  // ANSI 256-colour foreground; none for debug
};

const LevelStyle& styleOf(LogLevel level);
const LevelStyle& styleOf(spdlog::level::level_enum level);

// The label as written: wrapped in its colour codes when `coloured` and it has a colour.
std::string labelText(const LevelStyle& style, bool coloured);

// One whole log line (without line break): label, two blanks, the message.
std::string logLine(LogLevel level, std::string_view message, bool coloured);

}  // namespace kalvex::service

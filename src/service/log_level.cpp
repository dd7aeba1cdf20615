/*
 * Maps each LogLevel to its spdlog level, line label and optional console colour, and builds
 * labelled lines from that one table.
 */
#include "service/log_level.h"

#include <array>
#include <stdexcept>

#include "common/console_line.h"

namespace kalvex::service {
namespace {

// Kept in the LogLevel enum's order: styleOf(LogLevel) indexes this array by the enumerator's
// value, so a new level must take the same position in both.
const std::array<LevelStyle, 6> kStyles{{
    {LogLevel::verbose, spdlog::level::trace, "[V]", 244},
    {LogLevel::debug, spdlog::level::debug, "[D]", std::nullopt},
    {LogLevel::info, spdlog::level::info, "[I]", 12},
    {LogLevel::warning, spdlog::level::warn, "[W]", 208},
    {LogLevel::error, spdlog::level::err, "[E]", 196},
    {LogLevel::wtf, spdlog::level::critical, "[WTF]", 199},
}};

}  // namespace

const LevelStyle& styleOf(LogLevel level) { return kStyles.at(static_cast<size_t>(level)); }

// A linear search. An spdlog level with no entry here, such as off, throws.
const LevelStyle& styleOf(spdlog::level::level_enum level) {
  for (const auto& style : kStyles) {
    if (style.spdlogLevel == level) return style;
  }
  throw std::invalid_argument("No label for this log level");
}

std::string labelText(const LevelStyle& style, bool coloured) {
  if (!coloured || !style.colour) return std::string(style.label);
  // For example, warning wraps "[W]" in the 256-colour foreground code "38;5;208".
  return colouredText("38;5;" + std::to_string(*style.colour), style.label, true);
}

std::string logLine(LogLevel level, std::string_view message, bool coloured) {
  return labelText(styleOf(level), coloured) + "  " + std::string(message);
}

}  // namespace kalvex::service

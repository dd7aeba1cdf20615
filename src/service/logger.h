// The one leveled logger of the service.
//
// Every event becomes one line — its level label, two blanks, the message and, with an error,
// "  ERROR: " and the error's text — written to three outputs in this order: the console, the
// crash reporter's breadcrumbs and the daily log file. Every level is written in every build.
// Never pass a secret in a message: each line also reaches the log file and crash reports.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "common/json.h"
#include "service/crash_reporter.h"
#include "service/file_output.h"
#include "service/log_level.h"

namespace kalvex::service {

class Logger {
 public:
  struct Outputs {
    FileOutput::SupportDirectory support;
    CrashReporter* reporter = nullptr;
    FileOutput::Clock clock = [] { return std::time(nullptr); };
    // Colour codes on the console; unset: only when standard output is a terminal. The log file
    // and the breadcrumbs never carry them.
    std::optional<bool> colourConsole;
  };

  explicit Logger(Outputs outputs);

  void log(LogLevel level, std::string_view message);
  void log(LogLevel level, std::string_view message, const std::exception& error);
  void log(LogLevel level, std::string_view message, std::exception_ptr error);
  // The line for the breadcrumbs and the log file only: for what the console is told in another
  // form (a failed start's closing line on standard error), so that it is said there once.
  void logBesideConsole(LogLevel level, std::string_view message);
  // Maps and lists are written as compact JSON.
  void logJson(LogLevel level, const Json& message);

  template <class... E>
  void verbose(std::string_view m, E&&... e) { log(LogLevel::verbose, m, std::forward<E>(e)...); }
  template <class... E>
  void debug(std::string_view m, E&&... e) { log(LogLevel::debug, m, std::forward<E>(e)...); }
  template <class... E>
  void info(std::string_view m, E&&... e) { log(LogLevel::info, m, std::forward<E>(e)...); }
  template <class... E>
  void warning(std::string_view m, E&&... e) { log(LogLevel::warning, m, std::forward<E>(e)...); }
  template <class... E>
  void error(std::string_view m, E&&... e) { log(LogLevel::error, m, std::forward<E>(e)...); }
  template <class... E>
  void wtf(std::string_view m, E&&... e) { log(LogLevel::wtf, m, std::forward<E>(e)...); }

  FileOutput& fileOutput() { return *file_; }
  // The underlying spdlog logger (the process-wide one is also spdlog's default logger, so
  // that lines logged through spdlog elsewhere reach the same three outputs).
  const std::shared_ptr<spdlog::logger>& spdlogLogger() const { return spdlog_; }

 private:
  std::shared_ptr<FileOutput> file_;
  spdlog::sink_ptr console_;
  std::shared_ptr<spdlog::logger> spdlog_;
};

// The process-wide logger, created on first use (its file lies under the finder's support
// directory, its breadcrumbs go to the process-wide crash reporter); also spdlog's default.
Logger& logger();

// The text of a failure as it follows "  ERROR: ".
std::string errorText(std::exception_ptr error);

// The sink of request-log texts: a request's text at debug, a failed request's at error level.
// A failed request is reported to the crash reporter once, by the error middleware, whose
// report identifier the client receives.
void requestLog(const std::string& text, bool failure);

}  // namespace kalvex::service

/*
 * Builds the service logger on spdlog with three sinks: console, crash-reporter breadcrumbs and
 * the log file. All three share one label formatter, and only the console's copy is coloured. The
 * log overloads fold an error into the message text before spdlog sees it. logBesideConsole feeds
 * every sink but the console by hand. logger() creates the process-wide instance once and makes it
 * spdlog's default.
 */
#include "service/logger.h"

#include <unistd.h>

#include <cstdio>

#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "common/console_line.h"
#include "service/directory_finder.h"

namespace kalvex::service {
namespace {

// Label, two blanks, message (no time part), one line break. Colour codes only where a terminal
// shows them: in a file or a pipe they are noise.
class LevelLabelFormatter : public spdlog::formatter {
 public:
  explicit LevelLabelFormatter(bool coloured = false) : coloured_(coloured) {}
  // Every line ends with exactly one '\n', and SentryOutput relies on that to strip it.
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string label = labelText(styleOf(msg.level), coloured_);
    dest.append(label.data(), label.data() + label.size());
    dest.append(std::string_view("  "));
    dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LevelLabelFormatter>(coloured_);
  }

 private:
  bool coloured_;
};

// Each line becomes a breadcrumb of the crash reporter.
class SentryOutput : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit SentryOutput(CrashReporter* reporter) : reporter_(reporter) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Built with a null reporter, this sink drops every line.
    if (!reporter_) return;
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // size() - 1 drops the trailing line break the formatter always appends.
    reporter_->addBreadcrumb(std::string(line.data(), line.size() - 1));
  }
  void flush_() override {}

 private:
  CrashReporter* reporter_;
};

// Standard output, flushed at each line: whoever reads it (a terminal, a pipe, a file) sees a
// line when it happens, in order with the lines printed directly.
class ConsoleOutput : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  void flush_() override { std::fflush(stdout); }
};

}  // namespace

Logger::Logger(Outputs outputs) {
  // The file output starts its writer thread here, before any line is logged.
  file_ = std::make_shared<FileOutput>(std::move(outputs.support), std::move(outputs.clock));
  auto console = std::make_shared<ConsoleOutput>();
  console_ = console;
  // The vector's order is the order in which each line reaches the outputs.
  std::vector<spdlog::sink_ptr> sinks{console, std::make_shared<SentryOutput>(outputs.reporter), file_};
  spdlog_ = std::make_shared<spdlog::logger>("kalvex", sinks.begin(), sinks.end());
  // Setting the logger's formatter gives every sink its own uncoloured copy. The console's copy is
  // replaced right after, so these two steps must stay in this order.
  spdlog_->set_formatter(std::make_unique<LevelLabelFormatter>());
  const bool colours = outputs.colourConsole.value_or(standardOutputIsTerminal());
  console->set_formatter(std::make_unique<LevelLabelFormatter>(colours));
  // Trace is the lowest level, so nothing is filtered out. Warnings and above flush every sink at
  // once.
  spdlog_->set_level(spdlog::level::trace);
  spdlog_->flush_on(spdlog::level::warn);
  // An output that fails is reported on standard output; the caller is not affected.
  spdlog_->set_error_handler(
      [](const std::string& message) { std::printf("Log output failed: %s\n", message.c_str()); });
  // Runs on the file writer thread once the first line picks the file. The debug line it logs is
  // queued and written in a later batch.
  file_->onFileChosen(
      [this](const std::filesystem::path& path) { debug("Logging to file: " + path.string()); });
}

void Logger::log(LogLevel level, std::string_view message) {
  spdlog_->log(styleOf(level).spdlogLevel, spdlog::string_view_t(message.data(), message.size()));
}

void Logger::log(LogLevel level, std::string_view message, const std::exception& error) {
  log(level, std::string(message) + "  ERROR: " + error.what());
}

void Logger::log(LogLevel level, std::string_view message, std::exception_ptr error) {
  // A null exception_ptr logs the bare message, with no ERROR part.
  if (!error) return log(level, message);
  log(level, std::string(message) + "  ERROR: " + errorText(error));
}

void Logger::logBesideConsole(LogLevel level, std::string_view message) {
  // The message is built here and handed to each sink directly, skipping the console. For that
  // reason the level check and flush level are applied by hand.
  const spdlog::details::log_msg line(spdlog_->name(), styleOf(level).spdlogLevel,
                                      spdlog::string_view_t(message.data(), message.size()));
  for (const auto& sink : spdlog_->sinks()) {
    if (sink == console_ || !sink->should_log(line.level)) continue;
    try {
      sink->log(line);
      // Caught per sink, so one failing output does not stop the others.
      if (line.level >= spdlog_->flush_level()) sink->flush();
    } catch (const std::exception& e) {
      std::printf("Log output failed: %s\n", e.what());
    }
  }
}

void Logger::logJson(LogLevel level, const Json& message) {
  // A JSON string is written as its text without quotes; anything else as compact dump() output.
  log(level, message.is_string() ? message.get<std::string>() : message.dump());
}

Logger& logger() {
  // Never destroyed: other threads may log while the process ends.
  static auto* instance = new Logger(Logger::Outputs{
      [] { return DirectoryFinder::instance().support(); }, &CrashReporter::instance()});
  // A function-local static initialiser, so this runs once even when the first calls are
  // concurrent.
  static const bool registered = [] {
    spdlog::set_default_logger(instance->spdlogLogger());
    return true;
  }();
  (void)registered;
  return *instance;
}

std::string errorText(std::exception_ptr error) {
  try {
    // Rethrowing recovers the stored exception's type so its what() text can be read.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void requestLog(const std::string& text, bool failure) {
  if (!failure) {
    logger().debug(text);
    return;
  }
  logger().error(text);
}

}  // namespace kalvex::service

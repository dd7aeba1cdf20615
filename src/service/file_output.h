// The log file output: one writer thread fed from a queue.
//
// The file is chosen at the first write, under the support directory, as
// "logs/log-MMDDYYYY.txt" of that day (local time); a process that runs past midnight keeps it.
// Events are appended whole, in the order logged, in batches: an event reaches the file at most
// a moment (kRest) after the batch before it. When the support directory cannot be found, no
// file is written for the rest of the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <spdlog/sinks/base_sink.h>

namespace kalvex::service {

class FileOutput : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using SupportDirectory = std::function<std::filesystem::path()>;
  using Clock = std::function<std::time_t()>;

  FileOutput(SupportDirectory support, Clock clock = [] { return std::time(nullptr); });
  ~FileOutput() override;

  // Called once, on the writer thread, when the file has been chosen.
  void onFileChosen(std::function<void(const std::filesystem::path&)> callback);

  // The date part of the file name for `when`, local time: month, day, four-digit year.
  static std::string timestamp(std::time_t when);

  std::optional<std::filesystem::path> file() const;
  // Blocks until the queue is empty (or the writer gave up).
  void waitIdle();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  void writeLoop();
  bool chooseFile();
  void append(const std::string& event);

  SupportDirectory support_;
  Clock clock_;
  std::function<void(const std::filesystem::path&)> onFileChosen_;

  mutable std::mutex queueMutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::optional<std::filesystem::path> file_;
  bool writing_ = false;
  bool gaveUp_ = false;
  bool stopping_ = false;
  bool hurry_ = false;  // waitIdle: no rest until the queue is written
  // The writer's rest after a batch: the most a line waits for its batch.
  static constexpr std::chrono::milliseconds kRest{20};
  std::ofstream out_;
  std::thread writer_;
};

}  // namespace kalvex::service

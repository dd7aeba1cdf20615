#include "service/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "database/private_files.h"

namespace kalvex::service {

namespace fs = std::filesystem;

FileOutput::FileOutput(SupportDirectory support, Clock clock)
    : support_(std::move(support)), clock_(std::move(clock)) {
  writer_ = std::thread([this] { writeLoop(); });
}

FileOutput::~FileOutput() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void FileOutput::onFileChosen(std::function<void(const fs::path&)> callback) {
  std::lock_guard lock(queueMutex_);
  onFileChosen_ = std::move(callback);
}

std::string FileOutput::timestamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m%d%Y", &local);
  return text;
}

std::optional<fs::path> FileOutput::file() const {
  std::lock_guard lock(queueMutex_);
  return file_;
}

void FileOutput::waitIdle() {
  std::unique_lock lock(queueMutex_);
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return (queue_.empty() && !writing_) || gaveUp_; });
}

void FileOutput::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::string event(line.data(), line.size());
  bool wake = false;
  {
    std::lock_guard lock(queueMutex_);
    // Nothing will ever be written once the support directory failed: keep nothing.
    if (gaveUp_) return;
    queue_.push_back(std::move(event));
    // A busy writer takes this event in its next batch; waking it for every line would cost a
    // thread switch per line on the logging thread.
    wake = !writing_;
  }
  if (wake) changed_.notify_all();
}

// Runs on the writer thread with no lock held.
bool FileOutput::chooseFile() {
  fs::path path;
  try {
    path = support_() / "logs" / ("log-" + timestamp(clock_()) + ".txt");
  } catch (const std::exception& e) {
    std::printf("Log file unavailable: %s\n", e.what());
    return false;
  }
  std::function<void(const fs::path&)> callback;
  {
    std::lock_guard lock(queueMutex_);
    file_ = path;
    callback = onFileChosen_;
  }
  if (callback) callback(path);
  // The log is the user's: its folder 0700 and the file 0600 from the start.
  try {
    database::makePrivateDirectories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, database::kPrivateFileMode);
    if (fd >= 0) ::close(fd);
  } catch (const std::exception& e) {
    std::printf("Log folder unavailable: %s\n", e.what());
  }
  out_.open(path, std::ios::binary | std::ios::app);
  return true;
}

void FileOutput::append(const std::string& event) {
  if (!out_.is_open()) {
    out_.clear();
    out_.open(*file_, std::ios::binary | std::ios::app);
  }
  if (!out_.is_open()) return;  // this event is lost; the next one tries again
  out_.write(event.data(), static_cast<std::streamsize>(event.size()));
  if (!out_) {
    out_.close();
    out_.clear();
  }
}

void FileOutput::writeLoop() {
  std::unique_lock lock(queueMutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    writing_ = true;
    if (!file_) {
      lock.unlock();
      const bool chosen = chooseFile();
      lock.lock();
      if (!chosen) {
        gaveUp_ = true;
        queue_.clear();
        writing_ = false;
        changed_.notify_all();
        return;
      }
    }
    // Whatever is queued is written as one batch and flushed once. After each batch the writer
    // rests a moment, still counted as writing: the lines logged meanwhile join the next batch
    // instead of each waking it, which cost the logging thread system calls for every request.
    while (!queue_.empty()) {
      std::deque<std::string> batch;
      batch.swap(queue_);
      lock.unlock();
      for (const std::string& event : batch) append(event);
      if (out_.is_open()) out_.flush();
      lock.lock();
      changed_.wait_for(lock, kRest, [&] { return stopping_ || hurry_; });
      // An output that is ending still writes what was logged during the rest, without resting.
      if (stopping_) hurry_ = true;
    }
    hurry_ = false;
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace kalvex::service

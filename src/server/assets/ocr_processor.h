// Text recognition of new images, off the service loop: one long-lived worker thread that the
// first image starts, fed one request at a time from a queue kept on the loop.
//
// The loop side sends the worker its state (the support directory) once, then each request
// only after the previous one has been answered and its results handled, so recognition never
// overlaps and images are read in the order they were queued. A request whose recognition fails
// is answered with the failure; a failing result handler is logged. Either way the next image
// goes on: nothing stalls the queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/model/ext.h"
#include "core/model/ocr_returnable.h"
#include "common/loop/loop_future.h"

namespace kalvex::server {

// One image to read (loop to worker).
struct OCRIsolateRequest {
  core::Ext ext;
  std::vector<uint8_t> bytes;
  std::string asset;
};

// The worker's answer to one request: its result, or the failure's text.
struct OCRIsolateResponse {
  std::optional<core::OCRReturnable> ocr;
  std::string asset;
  std::string error;
};

// Sent to the worker once, before its first request.
struct OcrIsolateInitialState {
  std::string directory;
};

class OCRProcessor {
 public:
  // Runs on the worker thread; must not touch loop state.
  using Recognize = std::function<core::OCRReturnable(std::span<const uint8_t> image, const std::string& directory)>;
  // Runs on the loop for each successful response; a failure is logged.
  using StoreResults = std::function<Task<void>(const OCRIsolateResponse&)>;
  // Runs on the loop after each request, whatever its outcome (clean-up).
  using Finished = std::function<void(const std::string& asset)>;

  OCRProcessor(asio::any_io_executor executor, Recognize recognize, LoopFuture<std::string> supportDirectory,
               StoreResults store, Finished finished);
  OCRProcessor(const OCRProcessor&) = delete;
  OCRProcessor& operator=(const OCRProcessor&) = delete;
  // Stops the worker after the image in hand.
  ~OCRProcessor();

  // Queues the image; the future completes (true: results stored, false: failed) once the
  // request has been handled.
  LoopFuture<bool> enqueue(OCRIsolateRequest request);

  bool workerStarted() const { return worker_.joinable(); }
  size_t queued() const { return queue_.size(); }

 private:
  using Message = std::variant<OcrIsolateInitialState, std::pair<OCRIsolateRequest, LoopFuture<OCRIsolateResponse>>>;

  Task<void> pump(std::shared_ptr<bool> alive);
  void startWorker();
  void send(Message message);
  void workerLoop();

  asio::any_io_executor executor_;
  Recognize recognize_;
  LoopFuture<std::string> supportDirectory_;
  StoreResults store_;
  Finished finished_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Loop side.
  std::deque<std::pair<OCRIsolateRequest, LoopFuture<bool>>> queue_;
  bool pumping_ = false;
  bool stateSent_ = false;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Message> inbox_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kalvex::server

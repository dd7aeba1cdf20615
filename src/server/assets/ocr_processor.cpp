/*
 * Runs text recognition on a single worker thread, one request at a time, while queueing and
 * result handling stay on the loop. enqueue adds to queue_ and starts the pump coroutine when none
 * is running. The pump sends the worker its state once, then each request, and waits for the
 * answer the worker posts back before it takes the next. The loop and the worker share only inbox_
 * and stopping_, which mutex_ guards and wake_ signals.
 */
#include "server/assets/ocr_processor.h"

#include <spdlog/spdlog.h>

namespace kalvex::server {

namespace {

constexpr const char* kNoState = "Attempting to process ocr within an Isolate, but state was not initialized yet.";

std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

OCRProcessor::OCRProcessor(asio::any_io_executor executor, Recognize recognize, LoopFuture<std::string> supportDirectory,
                           StoreResults store, Finished finished)
    : executor_(std::move(executor)),
      recognize_(std::move(recognize)),
      supportDirectory_(std::move(supportDirectory)),
      store_(std::move(store)),
      finished_(std::move(finished)) {}

// alive_ is cleared first, so a pump that resumes later returns without touching any member; join
// waits for the image in hand.
OCRProcessor::~OCRProcessor() {
  *alive_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

LoopFuture<bool> OCRProcessor::enqueue(OCRIsolateRequest request) {
  LoopFuture<bool> done;
  queue_.emplace_back(std::move(request), done);
  // pumping_ keeps a single pump draining the queue, so requests never overlap.
  if (!pumping_) {
    pumping_ = true;
    asio::co_spawn(executor_, pump(alive_), asio::detached);
  }
  return done;
}

void OCRProcessor::startWorker() {
  if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
}

void OCRProcessor::send(Message message) {
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(message));
  }
  wake_.notify_one();
}

Task<void> OCRProcessor::pump(std::shared_ptr<bool> alive) {
  while (*alive && !queue_.empty()) {
    OCRIsolateRequest request = std::move(queue_.front().first);
    LoopFuture<bool> done = queue_.front().second;
    queue_.pop_front();
    const std::string asset = request.asset;
    bool stored = false;
    try {
      startWorker();
      // stateSent_ is set only after the state has been sent. If the support directory fails, that
      // request is logged and reported false, and the next request tries again.
      if (!stateSent_) {
        const std::string directory = co_await supportDirectory_.get();
        if (!*alive) co_return;
        send(OcrIsolateInitialState{directory});
        stateSent_ = true;
      }
      LoopFuture<OCRIsolateResponse> answer;
      send(std::make_pair(std::move(request), answer));
      const OCRIsolateResponse response = co_await answer.get();
      if (!*alive) co_return;
      // A failed recognition is raised so it takes the logging path and leaves stored false.
      if (!response.ocr) throw std::runtime_error(response.error);
      co_await store_(response);
      stored = true;
    } catch (const std::exception& e) {
      spdlog::error("OCR of asset {} failed: {}", asset, e.what());
    }
    if (!*alive) co_return;
    finished_(asset);
    done.setValue(stored);
  }
  pumping_ = false;
}

void OCRProcessor::workerLoop() {
  std::optional<OcrIsolateInitialState> state;
  for (;;) {
    Message message;
    {
      std::unique_lock lock(mutex_);
      // stopping_ wins over queued messages: anything still in the inbox is dropped.
      wake_.wait(lock, [this] { return stopping_ || !inbox_.empty(); });
      if (stopping_) return;
      message = std::move(inbox_.front());
      inbox_.pop_front();
    }
    if (auto* initial = std::get_if<OcrIsolateInitialState>(&message)) {
      state = *initial;
      continue;
    }
    auto& [request, answer] = std::get<1>(message);
    OCRIsolateResponse response{.ocr = std::nullopt, .asset = request.asset, .error = {}};
    if (!state) {
      response.error = kNoState;
    } else {
      try {
        // A fresh copy: the recognizer owns what it reads.
        const std::vector<uint8_t> image = request.bytes;
        response.ocr = recognize_(image, state->directory);
      } catch (...) {
        response.error = failureText(std::current_exception());
      }
    }
    // The answer is set on the loop's executor, where the pump is waiting for it.
    asio::post(executor_, [answer = answer, response = std::move(response)]() mutable { answer.setValue(std::move(response)); });
  }
}

}  // namespace kalvex::server

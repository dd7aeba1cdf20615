/*
 * Runs every HTTP transfer on one background thread through a libcurl multi handle. send wraps the
 * request in a Transfer whose completion posts the result to the caller's executor. The worker
 * drains a mutex-guarded queue, prepares each transfer, and drives all of them with
 * curl_multi_perform. As each one ends, it reports the status, headers and body, or a connection
 * error. Each Transfer owns its easy handle and header lists until it is erased after completion.
 */
#include "core/api/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvex::core {

namespace asio = boost::asio;

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

using Completion = std::function<void(std::exception_ptr, HttpAnswer)>;

// One transfer: the request, what came back, and how to report it to its loop.
struct Transfer {
  HttpRequest request;
  Completion complete;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  HttpAnswer answer;
  // libcurl writes its detailed message here; finish prefers it to the generic text for the code.
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
  }
};

// Body pieces are appended in order; returning any count other than the full size would make
// libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t n, void* user) {
  static_cast<Transfer*>(user)->answer.body.append(data, size * n);
  return size * n;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    t->answer.headers.clear();  // a new status line (after 100 Continue) starts a new header set
    return size * n;
  }
  // Lines without a colon, such as the blank line that ends the headers, are skipped.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    // Leading blanks and tabs and the trailing CR LF are stripped, so "Content-Length: 12\r\n" is
    // stored as "12".
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    t->answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * n;
}

// Sets the transfer up; false when the URL cannot be used.
bool prepare(Transfer& t) {
  t.easy = curl_easy_init();
  if (!t.easy) return false;
  CURL* e = t.easy;
  CURLU* url = curl_url();
  bool ok = curl_url_set(url, CURLUPART_URL, t.request.url.c_str(), 0) == CURLUE_OK;
  char* host = nullptr;
  char* port = nullptr;
  char* scheme = nullptr;
  if (ok) {
    curl_url_get(url, CURLUPART_HOST, &host, 0);
    curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  }
  bool loopback = host && (equalsIgnoreCase(host, "localhost") || std::string_view(host) == "127.0.0.1");
  if (host && equalsIgnoreCase(host, "localhost") && port) {
    t.resolve = curl_slist_append(nullptr, (std::string(host) + ":" + port + ":127.0.0.1").c_str());
    curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve);
  }
  // Freed before the URL check so that the early return leaves nothing allocated; curl_free
  // accepts null.
  curl_free(host);
  curl_free(port);
  curl_free(scheme);
  curl_url_cleanup(url);
  if (!ok) return false;

  curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (t.request.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.timeout->count()));

  const std::string& method = t.request.method;
  // HEAD asks for no body; any method other than GET and HEAD is sent by name.
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // libcurl does not copy POSTFIELDS, so the body must live as long as the transfer; it does,
  // inside the Transfer's request.
  if (t.request.body) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body->data());
  }
  bool hasContentType = false;
  for (const auto& [name, value] : t.request.headers) {
    if (equalsIgnoreCase(name, "Content-Type")) hasContentType = true;
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    t.headers = curl_slist_append(t.headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
  }
  // curl would otherwise add a form content type and wait for "100 Continue".
  if (!hasContentType) t.headers = curl_slist_append(t.headers, "Content-Type:");
  t.headers = curl_slist_append(t.headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  return true;
}

}  // namespace

std::string HttpAnswer::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsIgnoreCase(n, name)) return v;
  }
  return {};
}

struct HttpClient::Worker {
  std::mutex mutex;
  // Filled by submit on any thread and drained by run; this queue and the stopping flag are what
  // the threads share.
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::atomic<bool> stopping{false};
  CURLM* multi = nullptr;
  std::thread thread;

  Worker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
  }
  ~Worker() {
    // The wakeup lets run see the flag at once instead of after its one-second poll.
    stopping = true;
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }

  void submit(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex);
      incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(multi);
  }

  void run() {
    std::vector<std::unique_ptr<Transfer>> active;
    while (!stopping) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex);
        fresh.swap(incoming);
      }
      for (auto& t : fresh) {
        if (!prepare(*t)) {
          // A URL that fails to parse completes at once with invalid_argument, and its Transfer is
          // destroyed with fresh, never entering the multi handle.
          t->complete(std::make_exception_ptr(std::invalid_argument("Invalid URL: " + t->request.url)), {});
          continue;
        }
        // The private pointer leads from a finished easy handle back to its Transfer.
        curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi, t->easy);
        active.push_back(std::move(t));
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* done = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, msg->easy_handle);
        // The handle leaves the multi handle before finish runs; erasing the Transfer afterwards
        // frees its easy handle and lists.
        finish(*done, code);
        std::erase_if(active, [done](const auto& t) { return t.get() == done; });
      }
      // Waits for socket activity, a wakeup, or at most 1000 ms before the next pass.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // On shutdown, unfinished transfers are detached and then destroyed with active, without their
    // completions being called.
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
  }

  static void finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) {
      // Any status, 4xx and 5xx included, counts as an answer; only a transport failure becomes an
      // exception.
      t.answer.status = static_cast<int>(status);
      t.complete(nullptr, std::move(t.answer));
      return;
    }
    std::string text = t.error[0] ? t.error : curl_easy_strerror(code);
    // The time-out flag lets callers tell an expired limit from a refused or failed connection.
    t.complete(std::make_exception_ptr(HttpConnectionError(text, code == CURLE_OPERATION_TIMEDOUT)), {});
  }
};

namespace {

// Bridges a transfer's completion back to the awaiting coroutine's executor.
struct SendInitiation {
  HttpClient::Worker* worker;
  template <class Handler>
  void operator()(Handler handler, HttpRequest request) const {
    // The coroutine must resume on the handler's executor; the work guard keeps that executor from
    // running out of work while the transfer is in flight.
    auto executor = asio::get_associated_executor(handler);
    auto work = std::make_shared<asio::executor_work_guard<decltype(executor)>>(executor);
    auto held = std::make_shared<Handler>(std::move(handler));
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    // The handler moves on to the loop: nothing of it may be released on the worker thread.
    transfer->complete = [held, work](std::exception_ptr error, HttpAnswer answer) mutable {
      asio::post(work->get_executor(), [held = std::move(held), error, answer = std::move(answer)]() mutable {
        (*held)(error, std::move(answer));
      });
      // The guard is released only after the post, so the executor still has work when the result
      // is queued.
      work->reset();
    };
    worker->submit(std::move(transfer));
  }
};

}  // namespace

HttpClient& HttpClient::shared() {
  static HttpClient* client = new HttpClient();
  return *client;
}

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}
HttpClient::~HttpClient() = default;

Task<HttpAnswer> HttpClient::send(HttpRequest request) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, HttpAnswer)>(
      SendInitiation{worker_.get()}, asio::use_awaitable, std::move(request));
}

}  // namespace kalvex::core

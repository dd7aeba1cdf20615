// What the assets benchmarks share: seeds, a listing call with a long time limit, filling a
// store directly, concurrent creations, a websocket reader of "/assets/stream" on its own
// thread, and the process's resident memory.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.h"
#include "core/model/asset.h"
#include "database/checkpointer.h"
#include "server/http/asio.h"
#include "server/support/http_call.h"

namespace kalvex::bench {

using Clock = std::chrono::steady_clock;

// SQLite's own checkpoints, run by the writer after a commit that leaves 1000 pages in the log:
// the store as it was before its checkpoints moved to a thread of their own. A baseline.
constexpr database::Checkpointer::Limits kWriterCheckpoints{.startPages = INT_MAX, .writerPages = 1000};

inline std::string seedOf(const std::string& text) {
  const Json app{{"id", "app-1"},       {"name", "VS_CODE"},  {"version", "1.0.0"},
                 {"platform", "LINUX"}, {"onboarded", true}, {"privacy", "OPEN"}};
  return Json{{"type", "SEEDED_ASSET"},
              {"asset", {{"application", app}, {"format", {{"fragment", {{"string", {{"raw", text}}}}}}}}}}
      .dump();
}

inline std::string codeSeed(int i) {
  return seedOf("def handler_" + std::to_string(i) + "(event):\n    return event.get('value', " + std::to_string(i) +
                ")\n");
}

inline std::string textSeed(int i) {
  return seedOf("Notes from meeting number " + std::to_string(i) +
                ": the team agreed to move the review to Thursday afternoon and to send the agenda by email.");
}

// A GET with a time limit long enough for 10,000 assets (the tests' helper gives up after 10
// seconds). The status, 0 when the call failed, and the body.
inline std::pair<long, std::string> getLong(unsigned port, const std::string& target) {
  CURL* curl = curl_easy_init();
  if (!curl) return {0, {}};
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  std::string body;
  long status = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
  struct Sink {
    CURL* curl;
    std::string* body;
  } sink{curl, &body};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
    auto* to = static_cast<Sink*>(out);
    if (to->body->empty()) {
      // Room for the whole answer, as a client that knows its length makes.
      curl_off_t length = 0;
      if (curl_easy_getinfo(to->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        to->body->reserve(static_cast<size_t>(length));
      }
    }
    to->body->append(data, size * n);
    return size * n;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return {status, std::move(body)};
}

// A client that keeps its one connection open between calls, as the editors' plug-ins do.
class KeptConnection {
 public:
  explicit KeptConnection(unsigned port) : port_(port), curl_(curl_easy_init()) {
    headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
  }
  ~KeptConnection() {
    curl_slist_free_all(headers_);
    if (curl_) curl_easy_cleanup(curl_);
  }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // A POST with a JSON body; the status (0 when the call failed) and the answer.
  std::pair<long, std::string> post(const std::string& target, const std::string& body) {
    std::string answer;
    long status = 0;
    if (!curl_) return {0, {}};
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + target;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
      static_cast<std::string*>(out)->append(data, size * n);
      return size * n;
    });
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer);
    if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return {status, std::move(answer)};
  }

 private:
  unsigned port_;
  CURL* curl_;
  curl_slist* headers_ = nullptr;
};

// Stores assets directly until the store holds `count`: `make(i)` gives the i-th new asset, and
// each batch is stored in one transaction by its own call on the service's loop (one call for
// thousands of assets would pass the loop call's time limit). `service` is an AssetsService.
template <class Service, class Make>
void fillStore(Service& service, size_t count, Make make, size_t batch = 500) {
  auto stored = [&] {
    return service.loop().call([&] {
      auto rows = service.database().connection().select("SELECT count(*) AS n FROM moor_assets;");
      return static_cast<size_t>(std::get<int64_t>(rows.front()["n"]));
    });
  };
  for (size_t have = stored(); have < count;) {
    std::vector<core::Asset> assets;
    for (; have < count && assets.size() < batch; ++have) assets.push_back(make(have));
    service.loop().call([&] {
      service.storeAllDirectly(assets);
      return 0;
    });
  }
}

// Resident memory of this process, MiB.
inline double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    std::string rest;
    std::getline(status, rest);
  }
  return 0;
}

// `count` creations sent at once, one thread each. Seconds taken, and how many failed.
inline std::pair<double, int> createConcurrently(unsigned port, int count, int offset) {
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      const auto answer = server::testing::httpCall(port, "POST", "/assets/create", {"Content-Type: application/json"},
                                                    textSeed(offset + i));
      if (answer.status != 200) ++failed;
    });
  }
  for (auto& t : threads) t.join();
  return {std::chrono::duration<double>(Clock::now() - start).count(), failed.load()};
}

// Times a route that does no work, every 5 ms, while it lives: the loop's latency.
class LatencyProbe {
 public:
  LatencyProbe(unsigned port, std::string target) {
    thread_ = std::thread([this, port, target = std::move(target)] {
      while (!stop_) {
        const auto start = Clock::now();
        server::testing::httpCall(port, "GET", target);
        millis_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~LatencyProbe() { stopNow(); }
  // The 99th percentile and the largest, ms.
  std::pair<double, double> stop() {
    stopNow();
    if (millis_.empty()) return {0, 0};
    std::sort(millis_.begin(), millis_.end());
    return {millis_[std::min(millis_.size() - 1, millis_.size() * 99 / 100)], millis_.back()};
  }

 private:
  void stopNow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> stop_{false};
  std::vector<double> millis_;
  std::thread thread_;
};

// A client of "/assets/stream" on its own thread: reads every message (or none, when told not
// to read) until stopped.
class StreamReader {
 public:
  StreamReader(unsigned port, bool reads) : ws_(io_) {
    ws_.next_layer().connect(server::tcp::endpoint(server::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
    ws_.handshake("localhost:" + std::to_string(port), "/assets/stream");
    if (reads) readNext();
    thread_ = std::thread([this] {
      auto guard = server::asio::make_work_guard(io_);
      io_.run();
    });
  }
  ~StreamReader() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    server::asio::post(io_, [this] {
      server::beast::error_code ignored;
      ws_.next_layer().shutdown(server::tcp::socket::shutdown_both, ignored);
      ws_.next_layer().close(ignored);
      io_.stop();
    });
    thread_.join();
  }
  size_t messages() const { return messages_; }
  double megabytes() const { return static_cast<double>(bytes_) / (1024.0 * 1024.0); }

 private:
  void readNext() {
    ws_.async_read(buffer_, [this](server::beast::error_code ec, size_t n) {
      if (ec) return;
      ++messages_;
      bytes_ += n;
      buffer_.consume(buffer_.size());
      readNext();
    });
  }
  server::asio::io_context io_;
  server::beast::websocket::stream<server::tcp::socket> ws_;
  server::beast::flat_buffer buffer_;
  std::atomic<size_t> messages_{0}, bytes_{0};
  std::thread thread_;
};

}  // namespace kalvex::bench

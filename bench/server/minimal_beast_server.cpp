// The baseline for the service's throughput: the least an Asio/Beast server on the same loop
// model does (one loop thread, one coroutine per connection, keep-alive), answering "ok" to
// every request. Prints its port on 127.0.0.1 and serves until killed.
//
// With a folder argument it also does the work of the service's health probe for each request:
// one SELECT on a SQLite store in that folder (write-ahead log, as the service's) and the
// request's log line, written to standard output and to a log file in the folder, both buffered
// and flushed once a second as the service's logger does.
#include <utility>  // before Asio: Boost 1.74 with GCC 12 coroutines needs it first

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fmt/chrono.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The per-request work beside the answer; none without a folder.
class Work {
 public:
  explicit Work(const std::string& folder) {
    if (sqlite3_open((folder + "/store.sqlite").c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open the store");
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS moor_applications (id TEXT NOT NULL PRIMARY KEY);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "SELECT 1 FROM moor_applications LIMIT 1;", -1, &probe_, nullptr);
    auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(folder + "/log.txt");
    log_ = std::make_shared<spdlog::logger>("bare", spdlog::sinks_init_list{console, file});
    log_->set_pattern("[D]  %v");
    log_->set_level(spdlog::level::debug);
    spdlog::register_logger(log_);
    spdlog::flush_every(std::chrono::seconds(1));
  }

  void operator()(const http::request<http::string_body>& request, unsigned status) {
    const auto start = std::chrono::steady_clock::now();
    if (sqlite3_step(probe_) == SQLITE_ERROR) status = 500;
    sqlite3_reset(probe_);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    log_->debug("{:%Y-%m-%dT%H:%M:%S} {:>15} {:<7} [{}] {}", std::chrono::system_clock::now(),
                "0:00:00." + std::to_string(1000000 + us.count()).substr(1), std::string(request.method_string()),
                status, std::string(request.target()));
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* probe_ = nullptr;
  std::shared_ptr<spdlog::logger> log_;
};

asio::awaitable<void> serve(tcp::socket socket, Work* work) {
  boost::beast::flat_buffer buffer;
  boost::beast::error_code ec;
  for (;;) {
    http::request<http::string_body> request;
    co_await http::async_read(socket, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    http::response<http::string_body> answer{http::status::ok, request.version()};
    answer.set(http::field::content_type, "text/plain; charset=utf-8");
    answer.keep_alive(request.keep_alive());
    answer.body() = "ok";
    answer.prepare_payload();
    if (work) (*work)(request, 200);
    co_await http::async_write(socket, answer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !answer.keep_alive()) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, Work* work) {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), work), asio::detached);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<Work> work;
  if (argc > 1) work = std::make_unique<Work>(argv[1]);
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::printf("%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
  std::fflush(stdout);
  asio::co_spawn(io, acceptLoop(acceptor, work.get()), asio::detached);
  io.run();
}

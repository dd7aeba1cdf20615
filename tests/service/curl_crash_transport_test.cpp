// The crash reports' HTTP transport against an endpoint that takes the connection and never
// answers: the send ends at its time limit.
#include <gtest/gtest.h>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "service/crash_transport.h"

namespace kalvex::service {
namespace {

using namespace std::chrono_literals;

TEST(CurlCrashTransport, ASendToAnEndpointThatNeverAnswersEndsAtItsTimeLimit) {
  // Listening but never accepting: the system completes the connection, nobody reads the request.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor frozen(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string url =
      "http://127.0.0.1:" + std::to_string(frozen.local_endpoint().port()) + "/api/1/store/";
  const auto transport = makeCurlCrashTransport();
  std::promise<std::string> outcome;
  std::future<std::string> ended = outcome.get_future();
  const auto start = std::chrono::steady_clock::now();
  std::thread sender([&] {
    try {
      outcome.set_value("answered " + std::to_string(transport->post(url, {}, "{}", 300ms)));
    } catch (const std::exception& e) {
      outcome.set_value(e.what());
    }
  });
  const bool endedInTime = ended.wait_for(5s) == std::future_status::ready;
  frozen.close();  // a send still waiting has its connection reset and ends
  sender.join();
  EXPECT_TRUE(endedInTime) << "the send outlived its time limit";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(ended.get().find("Timeout"), std::string::npos);
}

}  // namespace
}  // namespace kalvex::service

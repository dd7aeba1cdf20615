#include <utility>

#include "ml/monitoring/fake_http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kalvex::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct FakeHttpServer::Impl {
  Handler handler;
  asio::io_context context;
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
  std::mutex mutex;
  std::vector<std::thread> connections;
  std::vector<FakeRequest> seen;

  void serve(tcp::socket socket) {
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code ec;
    http::read(socket, buffer, request, ec);
    if (ec) return;
    FakeRequest recorded{std::string(request.method_string()), std::string(request.target()),
                         std::string(request[http::field::content_type]),
                         std::string(request[http::field::authorization]), request.body()};
    {
      std::lock_guard lock(mutex);
      seen.push_back(recorded);
    }
    const FakeAnswer answer = handler(recorded);
    std::this_thread::sleep_for(answer.delay);
    http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
    response.set(http::field::content_type, "application/json");
    response.keep_alive(false);
    response.body() = answer.body;
    response.prepare_payload();
    http::write(socket, response, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }
};

FakeHttpServer::FakeHttpServer(Handler handler) : impl_(new Impl) {
  impl_->handler = std::move(handler);
  impl_->acceptThread = std::thread([impl = impl_] {
    while (!impl->stopping) {
      tcp::socket socket(impl->context);
      boost::system::error_code ec;
      impl->acceptor.accept(socket, ec);
      if (impl->stopping || ec) break;
      std::lock_guard lock(impl->mutex);
      impl->connections.emplace_back([impl, s = std::move(socket)]() mutable { impl->serve(std::move(s)); });
    }
  });
}

FakeHttpServer::~FakeHttpServer() {
  impl_->stopping = true;
  {
    // Wakes the blocking accept.
    tcp::socket poke(impl_->context);
    boost::system::error_code ec;
    poke.connect(impl_->acceptor.local_endpoint(), ec);
  }
  impl_->acceptThread.join();
  for (std::thread& t : impl_->connections) t.join();
  delete impl_;
}

std::string FakeHttpServer::base() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<FakeRequest> FakeHttpServer::requestsTo(const std::string& prefix) const {
  std::vector<FakeRequest> matching;
  for (const FakeRequest& r : requests()) {
    if (r.target.rfind(prefix, 0) == 0) matching.push_back(r);
  }
  return matching;
}

}  // namespace kalvex::testing

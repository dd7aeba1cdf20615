#include "server/http/listener.h"

#include "server/http/connection.h"

namespace kalvex::server {

namespace {

Task<void> serve(std::shared_ptr<Connection> conn, std::shared_ptr<const Handler> handler) {
  beast::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(Listener::kMaxBodyBytes);
    co_await http::async_read_header(conn->stream(), conn->buffer(), parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    if (!ec && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      // Clients that ask first (curl with large bodies) would otherwise wait before sending.
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      co_await http::async_write(conn->stream(), proceed, asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!ec && !parser.is_done()) {
      co_await http::async_read(conn->stream(), conn->buffer(), parser,
                                asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec == http::error::body_limit) {
      auto tooLarge = Response::text(413, "Request body too large").toMessage(11, false, false);
      co_await http::async_write(conn->stream(), tooLarge, asio::redirect_error(asio::use_awaitable, ec));
      break;
    }
    if (ec) break;
    auto message = parser.release();
    const bool keepAlive = message.keep_alive();
    const unsigned version = message.version();
    const bool headOnly = message.method() == http::verb::head;
    Request request(std::move(message), conn);
    Response answer;
    bool failed = false;
    try {
      answer = co_await (*handler)(request);
    } catch (const HijackSignal&) {
      co_return;
    } catch (...) {
      // The error middleware answers every failure; this is only reached without one.
      failed = true;
    }
    if (conn->hijacked()) co_return;
    if (failed) answer = Response::json(500, Json{{"error", "Internal Server Error"}});
    auto out = answer.toMessage(version, keepAlive, headOnly);
    co_await http::async_write(conn->stream(), out, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keepAlive) break;
  }
  if (!conn->hijacked()) conn->stream().socket().shutdown(tcp::socket::shutdown_send, ec);
}

Task<void> acceptLoop(tcp::acceptor& acceptor, std::shared_ptr<const Handler> handler) {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) continue;
    socket.set_option(tcp::no_delay(true), ec);
    auto conn = std::make_shared<Connection>(std::move(socket));
    asio::co_spawn(acceptor.get_executor(), serve(std::move(conn), handler), asio::detached);
  }
}

}  // namespace

Listener::Listener(asio::any_io_executor executor, const std::string& address, uint16_t port,
                   Handler handler)
    : acceptor_(executor), handler_(std::make_shared<const Handler>(std::move(handler))) {
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
}

void Listener::start() {
  asio::co_spawn(acceptor_.get_executor(), acceptLoop(acceptor_, handler_), asio::detached);
}

}  // namespace kalvex::server

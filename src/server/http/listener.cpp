#include "server/http/listener.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include <spdlog/spdlog.h>

#include "server/http/arriving_body.h"
#include "server/http/connection.h"
#include "server/http/freed_memory.h"
#include "server/http/served_connections.h"
#include "server/http/stall_watch.h"
#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

// Bounds of a request's head, as common servers keep them.
constexpr size_t kMaxTargetBytes = 8 * 1024;  // a longer target: 414
constexpr size_t kMaxHeadBytes = 64 * 1024;   // request line and header fields: 431 past it
constexpr size_t kMaxHeaderFields = 100;      // more fields: 431
// What is read and dropped after a refusal, so that closing does not reset the connection
// before the client has the answer.
constexpr size_t kMaxDrainBytes = 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(1);
// What is read at once of a request that comes after another on the same connection.
constexpr size_t kFirstRead = 4096;

struct Refusal {
  int status;
  std::string_view text;
};

// The answer to a request that cannot be read, or nothing when the client has gone away.
std::optional<Refusal> refusalOf(const beast::error_code& ec, const http::request_parser<ArrivingBody>& parser) {
  // Socket failures and time-outs: nobody to answer.
  if (ec.category() != beast::error_code(http::error::end_of_stream).category()) return std::nullopt;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (ec == http::error::body_limit) return Refusal{413, "Request body too large"};
  if (ec == http::error::header_limit) {
    // Past the limit within the request line (no target read yet): the target is too long.
    if (parser.get().target().empty()) return Refusal{414, "URI too long"};
    return Refusal{431, "Request header fields too large"};
  }
  return Refusal{400, "Bad request"};
}

// The transfer codings of a head, over all its Transfer-Encoding lines. Once the field is there,
// the body's end is known only when its last coding is chunked (RFC 9112 section 6.3): anything
// else, an empty or blank field included, is refused 400 whether or not a Content-Length comes
// too, so that no byte of such a body is read as a request. Only chunked is understood, and once;
// another coding under it is answered 501 (section 6.1).
std::optional<Refusal> transferCodingRefusal(const http::request_header<>& head) {
  const auto [first, last] = head.equal_range(http::field::transfer_encoding);
  if (first == last) return std::nullopt;
  int chunked = 0;
  bool other = false;
  bool endsChunked = false;
  for (auto field = first; field != last; ++field) {
    const auto value = field->value();
    std::string_view rest(value.data(), value.size());
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string_view coding = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (coding.empty()) continue;  // an empty list element counts for nothing
      endsChunked = beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
      if (endsChunked) {
        ++chunked;
      } else {
        other = true;
      }
    }
  }
  if (!endsChunked) return Refusal{400, "Bad request: the transfer coding does not end in chunked"};
  if (chunked > 1) return Refusal{400, "Bad request"};
  if (other) return Refusal{501, "Transfer coding not implemented"};
  return std::nullopt;
}

// A head that parsed but passes the bounds above, or asks for a transfer coding not served.
std::optional<Refusal> refusalOf(const http::request_parser<ArrivingBody>& parser) {
  const auto& head = parser.get();
  if (head.target().size() > kMaxTargetBytes) return Refusal{414, "URI too long"};
  if (static_cast<size_t>(std::distance(head.begin(), head.end())) > kMaxHeaderFields) {
    return Refusal{431, "Request header fields too large"};
  }
  return transferCodingRefusal(head);
}

// Answers the refusal, then closes: the sending side first, then whatever the client still
// sends is read (bounded in time and size, dropped) until it closes too.
Task<void> refuse(Connection& conn, Refusal refusal, unsigned version) {
  beast::error_code ec;
  auto answer = Response::text(refusal.status, std::string(refusal.text)).toMessage(version, false, false);
  co_await http::async_write(conn.stream(), answer, asio::redirect_error(asio::use_awaitable, ec));
  conn.stream().socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) co_return;
  std::array<char, 16 * 1024> dropped;
  size_t drained = 0;
  conn.stream().expires_after(kDrainTime);
  while (!ec && drained < kMaxDrainBytes) {
    drained += co_await conn.stream().async_read_some(asio::buffer(dropped),
                                                      asio::redirect_error(asio::use_awaitable, ec));
  }
}

// Watches the write about to begin: a reader that takes nothing of it for the stall time has its
// connection closed, which ends the write. The write itself has no time limit: a slow reader may
// take far longer than the stall time over one piece while it never stops reading.
void watchWrite(StallWatch& watch, Connection& conn) {
  watch.begin([&conn] {
    beast::error_code ignored;
    conn.stream().socket().close(ignored);
  });
}

// Writes `buffers` to a reader that keeps taking them (watchWrite).
template <class Buffers>
Task<void> writeWatched(Connection& conn, StallWatch& watch, Buffers buffers, beast::error_code& ec) {
  watchWrite(watch, conn);
  // Each step of the write that takes bytes counts as progress.
  size_t taken = 0;
  auto progress = [&watch, &taken](const beast::error_code& failed, size_t sent) -> size_t {
    if (sent > taken) {
      taken = sent;
      watch.progressed();
    }
    return asio::transfer_all()(failed, sent);
  };
  co_await asio::async_write(conn.stream(), buffers, progress, asio::redirect_error(asio::use_awaitable, ec));
  watch.end();
}

// Writes an answer whose body is made while it is written: the head, then each piece as one
// chunk, the next piece asked for only once the previous one is written. A reader that takes
// nothing for the stall time, or a source that fails after the head, ends the connection without
// the closing chunk. The bytes of body written; `goOn` tells whether the connection
// may serve another request.
Task<size_t> writeStreamed(Connection& conn, const Response& answer, unsigned version, bool keepAlive, bool headOnly,
                           bool& goOn) {
  beast::error_code ec;
  goOn = false;
  auto head = answer.toStreamHead(version, keepAlive);
  const bool chunked = head.chunked();
  const auto stallLimit = std::chrono::seconds(InputLimits::current().streamStallSeconds);
  http::response_serializer<http::empty_body> serializer{head};
  StallWatch watch(conn.stream().get_executor(), conn.stream().socket().native_handle(), stallLimit);
  watchWrite(watch, conn);
  co_await http::async_write_header(conn.stream(), serializer, asio::redirect_error(asio::use_awaitable, ec));
  watch.end();
  if (ec) co_return 0;
  if (headOnly) {
    goOn = head.keep_alive();
    co_return 0;
  }
  size_t written = 0;
  for (;;) {
    std::optional<std::string> piece;
    try {
      piece = co_await answer.stream()->next();
    } catch (const std::exception& e) {
      spdlog::warn("An answer was cut after {} bytes of its body: {}", written, e.what());
      co_return written;
    } catch (...) {
      spdlog::warn("An answer was cut after {} bytes of its body", written);
      co_return written;
    }
    if (!piece) break;
    if (piece->empty()) continue;  // an empty chunk would end the body
    if (chunked) {
      co_await writeWatched(conn, watch, http::make_chunk(asio::buffer(*piece)), ec);
    } else {
      co_await writeWatched(conn, watch, asio::buffer(*piece), ec);
    }
    if (ec) co_return written;
    written += piece->size();
  }
  if (chunked) co_await writeWatched(conn, watch, http::make_chunk_last(), ec);
  goOn = !ec && head.keep_alive();
  co_return written;
}

// Waits up to `idle` for the first bytes of a connection's next request, unless they are here
// already (sent right behind the last one).
Task<void> awaitNextRequest(Connection& conn, std::chrono::seconds idle, beast::error_code& ec) {
  if (conn.buffer().size() > 0) co_return;
  conn.stream().expires_after(idle);
  const size_t n = co_await conn.stream().async_read_some(conn.buffer().prepare(kFirstRead),
                                                          asio::redirect_error(asio::use_awaitable, ec));
  conn.buffer().commit(n);
}

Task<void> serve(std::shared_ptr<Connection> conn, std::shared_ptr<const Handler> handler,
                 std::shared_ptr<ServedConnections> served) {
  ServedConnections::Entry entry(served, *conn);
  beast::error_code ec;
  for (bool first = true;; first = false) {
    // Read when each request starts: start-up sets them before the listener serves.
    const InputLimits& limits = InputLimits::current();
    http::request_parser<ArrivingBody> parser;
    parser.body_limit(limits.maxBodyBytes);
    parser.header_limit(kMaxHeadBytes);
    if (!first) {
      co_await awaitNextRequest(*conn, std::chrono::seconds(limits.keepAliveSeconds), ec);
      if (ec) break;
    }
    // The head must come whole within its time, however slowly its lines trickle in; for a
    // connection's first request the time counts from the connection.
    conn->stream().expires_after(std::chrono::seconds(limits.requestHeaderSeconds));
    co_await http::async_read_header(conn->stream(), conn->buffer(), parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    std::optional<Refusal> refusal = ec ? refusalOf(ec, parser) : refusalOf(parser);
    conn->inRequest = !ec && !refusal;
    if (!ec && !refusal && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      // Clients that ask first (curl with large bodies) would otherwise wait before sending.
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      co_await http::async_write(conn->stream(), proceed, asio::redirect_error(asio::use_awaitable, ec));
    }
    // The body limit holds for chunked bodies too: a chunk past it ends the read at its size line.
    // A body may take long, but not stop: each read must bring bytes within the stall time.
    while (!ec && !refusal && !parser.is_done()) {
      conn->stream().expires_after(std::chrono::seconds(limits.bodyStallSeconds));
      co_await http::async_read_some(conn->stream(), conn->buffer(), parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
      if (ec) refusal = refusalOf(ec, parser);
    }
    if (refusal) {
      co_await refuse(*conn, *refusal, 11);
      co_return;
    }
    if (ec) break;
    // The handler takes its time (a store another program locks, the models loading); a
    // websocket route takes the stream over with no time limit.
    conn->stream().expires_never();
    auto arrived = parser.release();
    Request::Message message(std::move(arrived.base()), std::move(arrived.body()));
    size_t transient = message.body().size();
    const bool askedKeepAlive = message.keep_alive();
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
    // A stopping listener answers the requests in flight, then closes their connections.
    const bool keepAlive = askedKeepAlive && !served->stopping();
    if (answer.bodyKind() == Response::BodyKind::kStream) {
      bool goOn = false;
      const size_t written = co_await writeStreamed(*conn, answer, version, keepAlive, headOnly, goOn);
      // What making the body cost counts whether or not the client took all of it.
      transient += std::max(written, answer.stream()->bytes());
      conn->inRequest = false;
      answer = {};  // what the source holds goes now, not when the next request comes
      releaseFreedMemoryLater(conn->stream().get_executor(), transient);
      if (!goOn || served->stopping()) break;
      continue;
    }
    transient += answer.bodySize();
    auto out = std::move(answer).toMessage(version, keepAlive, headOnly);
    // A client that takes none of the answer for the stall time is cut off; one that keeps taking
    // it, however slowly, is served to the end.
    http::serializer<false, AnswerBody> serializer(out);
    {
      StallWatch watch(conn->stream().get_executor(), conn->stream().socket().native_handle(),
                       std::chrono::seconds(limits.streamStallSeconds));
      watchWrite(watch, *conn);
      while (!ec && !serializer.is_done()) {
        const size_t n = co_await http::async_write_some(conn->stream(), serializer,
                                                         asio::redirect_error(asio::use_awaitable, ec));
        if (n > 0) watch.progressed();
      }
      watch.end();
    }
    conn->inRequest = false;
    if (transient >= kLargeTransientBytes) {
      freeBesideLoop(std::make_shared<http::response<AnswerBody>>(std::move(out)));
      freeBesideLoop(std::make_shared<std::string>(request.takeBody()));
    } else {
      out = {};
    }
    releaseFreedMemoryLater(conn->stream().get_executor(), transient);
    if (ec || !keepAlive || served->stopping()) break;
  }
  if (!conn->hijacked()) conn->stream().socket().shutdown(tcp::socket::shutdown_send, ec);
}

void startServing(const asio::any_io_executor& executor, tcp::socket socket,
                  const std::shared_ptr<const Handler>& handler, const std::shared_ptr<ServedConnections>& served) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  auto conn = std::make_shared<Connection>(std::move(socket));
  asio::co_spawn(executor, serve(std::move(conn), handler, served), asio::detached);
}

}  // namespace

struct Listener::Accepting {
  explicit Accepting(const asio::any_io_executor& executor) : acceptor(executor), pause(executor) {}
  tcp::acceptor acceptor;
  asio::steady_timer pause;
};

namespace {

// How long accepting rests after a failure: out of descriptors (EMFILE), an immediate retry
// fails again at once and would spin the loop; a connection that closes (the idle ones do, past
// their time) lets the next try succeed.
constexpr std::chrono::milliseconds kAcceptPause{100};

Task<void> acceptLoop(std::shared_ptr<Listener::Accepting> accepting, std::shared_ptr<const Handler> handler,
                      std::shared_ptr<ServedConnections> served) {
  tcp::acceptor& acceptor = accepting->acceptor;
  const auto executor = acceptor.get_executor();
  beast::error_code ec;
  acceptor.non_blocking(true, ec);
  bool failing = false;
  for (;;) {
    ec = {};
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) {
      // Said once per run of failures, not once per try.
      if (!failing) spdlog::warn("Cannot accept connections ({}); trying again every {} ms", ec.message(), kAcceptPause.count());
      failing = true;
      accepting->pause.expires_after(kAcceptPause);
      co_await accepting->pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      continue;
    }
    if (failing) spdlog::info("Accepting connections again");
    failing = false;
    startServing(executor, std::move(socket), handler, served);
    // Every connection already waiting is taken now: one per turn of the loop would leave a
    // new one (a health probe) behind the work of all the connections queued before it.
    for (;;) {
      tcp::socket next = acceptor.accept(ec);
      if (ec) break;
      startServing(executor, std::move(next), handler, served);
    }
  }
}

}  // namespace

Listener::Listener(asio::any_io_executor executor, const std::string& address, uint16_t port,
                   Handler handler)
    : accepting_(std::make_shared<Accepting>(executor)),
      handler_(std::make_shared<const Handler>(std::move(handler))),
      served_(std::make_shared<ServedConnections>()) {
  tcp::acceptor& acceptor = accepting_->acceptor;
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor.local_endpoint().port();
}

Listener::~Listener() { stopAccepting(); }

void Listener::stopAccepting() {
  beast::error_code ec;
  accepting_->acceptor.close(ec);
  accepting_->pause.cancel();
}

void Listener::start() {
  asio::co_spawn(accepting_->acceptor.get_executor(), acceptLoop(accepting_, handler_, served_), asio::detached);
}

Task<void> Listener::stop(std::chrono::milliseconds grace) {
  stopAccepting();
  co_await served_->stop(grace);
}

}  // namespace kalvex::server

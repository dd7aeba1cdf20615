// The generated-client frame against a local test server: request building, the transport's
// failures, hooks and the status policy.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "core/api/api_operation.h"
#include "core/api/url_encoding.h"
#include "core/model/ordered_metrics.h"
#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/support/loop_thread.h"

namespace kalvex::core {
namespace {

namespace srv = kalvex::server;
using srv::Request;
using srv::Response;
using srv::Result;

// Snapshot of what the test server last received: count accumulates over the fixture's life, while
// every other field is overwritten by each request, so a test reads it right after the call it
// checks.
struct Seen {
  int count = 0;
  std::string method, target, body, contentType, accept, authorization;
  int authorizationHeaders = 0;
};

// A local server that records each request and answers "/s/<status>/<kind>" as asked.
class FrameTest : public ::testing::Test {
 protected:
  // Routes are added before the listener starts. The transport is built only once the listener
  // exists, because its base URL needs the port the system chose for port 0.
  FrameTest() {
    router_.add("ALL", "/s/<status>/<kind>", [this](Request& r) -> srv::Task<Result> {
      record(r);
      int status = std::stoi(r.param("status"));
      std::string kind = r.param("kind");
      // The kind segment picks the body: json gives an object, text gives a JSON string, bad gives
      // two bytes that are not valid UTF-8, and anything else gives an empty body. For example,
      // /s/410/text answers 410 with the quoted sentence.
      std::string body = kind == "json"   ? R"({"ok":true})"
                         : kind == "text" ? "\"Asset was not found.\""
                         : kind == "bad"  ? std::string("\xff\xfe", 2)
                                          : "";
      // Every answer is labelled application/json, whatever its status or body.
      co_return Response::text(status, body, "application/json");
    });
    // The segment as it came on the wire (the router hands handlers its decoded value).
    router_.add("ALL", "/echo/<value>", [this](Request& r) -> srv::Task<Result> {
      record(r);
      // Echoes the raw remainder after /echo/, so a request for /echo/a%2Fb%20c answers a%2Fb%20c
      // and the test sees the client's encoding unchanged.
      co_return Response::text(200, r.path().substr(std::string_view("/echo/").size()));
    });
    // The listener is made, started and later released on the loop thread; loop_.call hands it
    // back to the test thread.
    listener_ = loop_.call([this] {
      auto l = std::make_unique<srv::Listener>(loop_.executor(), "127.0.0.1", 0, router_.handler());
      l->start();
      return l;
    });
    transport_ = std::make_unique<ApiTransport>("http://localhost:" + std::to_string(listener_->port()));
  }
  ~FrameTest() override {
    // Releases the listener on the loop thread that created it, before loop_, the first-declared
    // member, is destroyed.
    loop_.call([this] {
      listener_.reset();
      return 0;
    });
  }

  void record(Request& r) {
    // Runs inside handlers on the loop thread; the test thread reads seen_ only through seen().
    ++seen_.count;
    seen_.method = r.method();
    seen_.target = std::string(r.message().target());
    seen_.body = r.body();
    seen_.contentType = r.header("Content-Type");
    seen_.accept = r.header("Accept");
    seen_.authorization = r.header("Authorization");
    // Counts Authorization fields rather than reading one, so a header sent twice would show as 2.
    seen_.authorizationHeaders = static_cast<int>(r.message().count(http_field_authorization()));
  }
  static boost::beast::http::field http_field_authorization() { return boost::beast::http::field::authorization; }

  // Sends the operation and applies the status policy; returns the body to decode.
  std::optional<std::string> call(const ApiOperation& op, ApiCall c = {}) {
    // Blocks the test thread until the coroutine finishes on the loop; a failure thrown there
    // reaches the caller, which failure() relies on.
    return loop_.run(run(op, std::move(c)));
  }
  srv::Task<std::optional<std::string>> run(const ApiOperation& op, ApiCall c) {
    ApiAnswer answer = co_await sendOperation(*transport_, op, std::move(c));
    // acceptAnswer returns the body to decode, returns nullopt for an operation without a result,
    // or throws ApiError.
    std::optional<std::string> body = acceptAnswer(op, answer);
    co_return body;
  }

  // The failure of a call as (code, message); (-1, what) for failures other than ApiError.
  std::pair<int, std::string> failure(const ApiOperation& op, ApiCall c = {}) {
    try {
      // The call really goes out, so each failure() adds to the server's request count.
      call(op, std::move(c));
    } catch (const ApiError& e) {
      return {e.code(), e.message()};
    } catch (const std::exception& e) {
      return {-1, e.what()};
    }
    // (0, "no failure") marks success, so tests can compare whole pairs.
    return {0, "no failure"};
  }

  Seen seen() {
    // Copies the record on the loop thread so the copy does not overlap a handler writing it.
    return loop_.call([this] { return seen_; });
  }

  srv::testing::LoopThread loop_;
  srv::Router router_;
  std::unique_ptr<srv::Listener> listener_;
  std::unique_ptr<ApiTransport> transport_;
  Seen seen_;
};

ApiOperation op(std::string_view path, std::vector<int> accepted, bool hasResult = true) {
  // Every operation built here is a GET; hasResult defaults to true, for an operation that decodes
  // a body.
  return ApiOperation{.method = "GET", .path = path, .accepted = std::move(accepted), .hasResult = hasResult};
}

TEST_F(FrameTest, StatusPolicyTable) {
  struct Case {
    std::string_view path;
    std::vector<int> accepted;
    bool hasResult;
    int code;  // 0: success
    std::string message;
  };
  // A 2xx status outside accepted becomes 500 with an Invalid response code message. A listed 204
  // for an operation without a result gives nullopt. 404, 410 and 500 fail with their own status
  // and the body as message, 410 even when listed.
  const Case cases[] = {
      {"/s/200/json", {200}, true, 0, R"({"ok":true})"},
      {"/s/200/empty", {200}, true, 0, ""},  // an empty body is still a body; the decoder judges it
      {"/s/201/json", {200}, true, 500, "Invalid response code 201 returned from API"},
      {"/s/204/empty", {200}, true, 500, "Invalid response code 204 returned from API"},
      {"/s/204/empty", {204}, false, 0, ""},
      {"/s/200/json", {204}, false, 500, "Invalid response code 200 returned from API"},
      {"/s/410/text", {200, 410}, true, 410, "\"Asset was not found.\""},
      {"/s/410/text", {200}, true, 410, "\"Asset was not found.\""},  // the transport fails first
      {"/s/500/json", {200}, true, 500, R"({"ok":true})"},
      {"/s/404/empty", {200}, true, 404, ""},
  };
  for (const auto& c : cases) {
    auto operation = op(c.path, c.accepted, c.hasResult);
    auto [code, message] = failure(operation);
    // Success rows send the request twice, once through failure() and once through call() to read
    // the body.
    if (c.code == 0) {
      EXPECT_EQ(code, 0) << c.path << ": " << message;
      if (c.hasResult) {
        EXPECT_EQ(call(operation), c.message) << c.path;
      } else {
        EXPECT_EQ(call(operation), std::nullopt) << c.path;
      }
    } else {
      EXPECT_EQ(code, c.code) << c.path;
      EXPECT_EQ(message, c.message) << c.path;
    }
  }
}

TEST_F(FrameTest, BodiesThatAreNotUtf8) {
  // A 400 whose body is not UTF-8 fails as a non-ApiError, not as ApiError 400.
  EXPECT_EQ(failure(op("/s/400/bad", {200})).first, -1);  // format failure in the transport
  // Given straight to acceptAnswer, an unreadable body on a listed error status still throws that
  // status, with an empty message in place of the bytes.
  ApiAnswer hooked{410, std::string("\xff", 1)};
  try {
    acceptAnswer(op("/x", {410}), hooked);
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 410);
    EXPECT_EQ(e.message(), "");
  }
  // A lone lead byte of a two-byte UTF-8 sequence is refused, while a complete sequence passes
  // through unchanged.
  EXPECT_THROW(decodeText(std::string("\xc3", 1)), FormatError);
  EXPECT_EQ(decodeText("caf\xc3\xa9"), "caf\xc3\xa9");
  try {
    // A missing body, unlike an empty string, is refused for a result-bearing 200 and reported as
    // 500.
    acceptAnswer(op("/x", {200}), ApiAnswer{200, std::nullopt});
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), 500);
    EXPECT_EQ(e.message(), "Received an empty body (not in a 204)");
  }
}

TEST_F(FrameTest, NothingListeningIsAConnectionError) {
  boost::asio::io_context io;
  uint16_t port;
  {
    // Binding port 0 and closing the acceptor when the block ends leaves a port that was just free
    // and now has no listener, so the connection is refused.
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  transport_ = std::make_unique<ApiTransport>("http://localhost:" + std::to_string(port));
  // A refused connection comes back as ApiError 500 with a fixed message.
  EXPECT_EQ(failure(op("/s/200/json", {200})), std::make_pair(500, std::string("Connection error")));
}

// A proxy setting of the user's (for the outside world) never carries the service's calls to
// itself elsewhere, nor the loopback key they carry.
TEST_F(FrameTest, LoopbackCallsDoNotGoThroughAProxySetting) {
  const char* kept = std::getenv("http_proxy");
  // The earlier value is kept so it can be restored below. EXPECT_EQ does not end the test and
  // failure() catches every std::exception, so the restore still runs after a failed check.
  const std::optional<std::string> before = kept ? std::optional<std::string>(kept) : std::nullopt;
  setenv("http_proxy", "http://127.0.0.1:1", 1);  // refused at once: a call sent there fails
  const std::string port = std::to_string(listener_->port());
  // Both the name form and the address form of loopback are checked; success while a refusing
  // proxy is set shows the request went direct.
  for (const std::string& base : {"http://localhost:" + port, "http://127.0.0.1:" + port}) {
    SCOPED_TRACE(base);
    transport_ = std::make_unique<ApiTransport>(base);
    EXPECT_EQ(failure(op("/s/200/json", {200})), std::make_pair(0, std::string("no failure")));
  }
  if (before) {
    setenv("http_proxy", before->c_str(), 1);
  } else {
    unsetenv("http_proxy");
  }
}

TEST_F(FrameTest, PathValuesAreOneEncodedSegment) {
  auto echo = op("/echo/{value}", {200});
  // The slash and the space are percent-encoded so the value stays one segment, and .. is encoded
  // whole so it cannot act as a dot segment.
  EXPECT_EQ(call(echo, {.path = {{"value", {"a/b c"}}}}), "a%2Fb%20c");
  EXPECT_EQ(call(echo, {.path = {{"value", {".."}}}}), "%2E%2E");
  // A date-time arrives percent-encoded from the serializer and is sent as it is.
  EXPECT_EQ(call(echo, {.path = {{"value", {"2024-01-02T03%3A04%3A05.000Z", true}}}}), "2024-01-02T03%3A04%3A05.000Z");
  // Every occurrence of a placeholder is replaced, not only the first.
  EXPECT_EQ(expandPath("/a/{x}/b/{x}", {{"x", {"1"}}}), "/a/1/b/1");
  // The .. removes b and the . removes itself, giving /a/c/d; /a/.. collapses to the root /.
  EXPECT_EQ(removeDotSegments("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(removeDotSegments("/a/.."), "/");
}

TEST_F(FrameTest, QueryPairsAndCollectionFormats) {
  QueryPairs q;
  // ssv joins the list with spaces, which the query shows as +.
  addQuery(q, "scope", std::vector<std::string>{"openid", "offline_access", "email"}, "ssv");
  addQuery(q, "client_id", std::optional<std::string>("c 1"));
  // A null value and an empty name each add no pair.
  addQuery(q, "redirect_uri", std::nullopt);
  addQuery(q, "", std::optional<std::string>("x"));
  // pipes joins with |, sent encoded as %7C.
  addQuery(q, "pipes", std::vector<std::string>{"a", "b"}, "pipes");
  addQuery(q, "client_id", std::optional<std::string>("c2"));  // replaces the earlier value
  call(op("/s/200/json", {200}), {.query = q});
  // The replacing client_id keeps the first one's position between scope and pipes, and the first
  // value never appears.
  EXPECT_EQ(seen().target, "/s/200/json?scope=openid+offline_access+email&client_id=c2&pipes=a%7Cb");
}

TEST_F(FrameTest, AuthenticationSchemes) {
  ApiOperation secured = op("/s/200/json", {200});
  // Three copies of one name must still produce a single header.
  secured.authNames = {"auth0", "auth0", "auth0"};
  auto [code, message] = failure(secured);
  // An undefined scheme raises a plain exception, not an ApiError, before any request is made.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(message, "Authentication undefined: auth0");
  EXPECT_EQ(seen().count, 0);  // nothing was sent

  transport_->setAuthScheme("auth0", AuthScheme::bearer("tok"));
  call(secured);
  EXPECT_EQ(seen().authorization, "Bearer tok");
  EXPECT_EQ(seen().authorizationHeaders, 1);

  transport_->setAuthScheme("auth0", AuthScheme::bearer(std::nullopt));
  call(secured);
  // A bearer scheme with no token adds no Authorization header at all.
  EXPECT_EQ(seen().authorizationHeaders, 0);

  transport_->setAuthScheme("write", AuthScheme::basic("key"));
  secured.authNames = {"write"};
  call(secured);
  EXPECT_EQ(seen().authorization, "Basic a2V5Og==");  // base64("key:")
}

TEST_F(FrameTest, HeadersAndBodies) {
  ApiOperation post{.method = "POST", .path = "/s/200/json"};
  // With no content types and no body, the request has no Content-Type and an empty body, while
  // Accept still defaults to application/json.
  call(post);
  auto s = seen();
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.accept, "application/json");
  EXPECT_EQ(s.contentType, "");
  EXPECT_EQ(s.body, "");

  ApiOperation postJson{.method = "POST", .path = "/s/200/json", .contentTypes = {"application/json"}};
  // The JSON is written compactly, with keys in the order given.
  call(postJson, {.json = Json{{"id", "a"}, {"n", 1}}});
  s = seen();
  EXPECT_EQ(s.contentType, "application/json");
  EXPECT_EQ(s.body, R"({"id":"a","n":1})");

  ApiOperation token{.method = "POST",
                     .path = "/s/200/json",
                     .contentTypes = {"application/x-www-form-urlencoded"}};
  // A form field with no value is left out; the others are percent-encoded, colons and slashes
  // included.
  call(token, {.form = std::vector<FormField>{{"grant_type", "authorization_code"},
                                              {"code", std::nullopt},
                                              {"redirect_uri", "http://localhost:5323/pkce/response/code"}}});
  s = seen();
  EXPECT_EQ(s.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(s.body, "grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A5323%2Fpkce%2Fresponse%2Fcode");

  // GET sends no body even when given one.
  call(op("/s/200/json", {200}), {.json = Json{{"x", 1}}});
  EXPECT_EQ(seen().body, "");
}

TEST_F(FrameTest, HooksSeeAnswerOrFailRequests) {
  std::string seenUrl;
  // A hook that returns an answer replaces the network call, one that throws fails the request
  // with that exception, and nullopt lets the request go on to the server.
  transport_->addHook({.onRequest = [&seenUrl](ApiRequest& r) -> srv::Task<std::optional<ApiAnswer>> {
    seenUrl = r.url;
    if (r.url.find("/s/302/") != std::string::npos) co_return ApiAnswer{302, "from the hook"};
    if (r.url.find("/s/418/") != std::string::npos) throw std::runtime_error("refused by hook");
    co_return std::nullopt;
  }});
  // A hook's answer is taken whatever its status; the network is not used.
  auto answer = loop_.run(transport_->send("/s/302/json", {{"q", "1"}}, {}, {}, "GET", {}));
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(*answer.body, "from the hook");
  // The hook sees the full URL: base, path and encoded query.
  EXPECT_EQ(seenUrl, transport_->baseUrl() + "/s/302/json?q=1");
  EXPECT_EQ(seen().count, 0);
  // The hook's exception reaches the caller as it is, so failure() reports it as -1.
  EXPECT_EQ(failure(op("/s/418/json", {200})), std::make_pair(-1, std::string("refused by hook")));
  EXPECT_EQ(call(op("/s/200/json", {200})), R"({"ok":true})");
  // Only the pass-through call reached the server; the 302 and 418 requests stopped at the hook.
  EXPECT_EQ(seen().count, 1);
}

}  // namespace
}  // namespace kalvex::core

namespace kalvex::core {
namespace {

TEST(DecodeResult, ReadsByTypeNameAndRefusesOtherTypes) {
  // For the type name String the text comes back as it is, an empty text included, with no JSON
  // parsing.
  EXPECT_EQ(decodeResult<std::string>("1.0.0", "String"), "1.0.0");
  EXPECT_EQ(decodeResult<std::string>("", "String"), "");
  auto metrics = decodeResult<OrderedMetrics>(R"({"ordered":["py","js"]})", "OrderedMetrics");
  EXPECT_EQ(metrics.ordered->size(), 2u);
  // A JSON null is refused for a model type, and so is a requested C++ type that does not match
  // the type name.
  EXPECT_THROW(decodeResult<OrderedMetrics>("null", "OrderedMetrics"), TypeError);
  EXPECT_THROW(decodeResult<std::string>(R"({"ordered":[]})", "OrderedMetrics"), TypeError);
  EXPECT_THROW(decodeResult<OrderedMetrics>("", "OrderedMetrics"), Exception);  // not JSON
  EXPECT_THROW(decodeResult<std::string>(std::string("\xff", 1), "String"), FormatError);
}

}  // namespace
}  // namespace kalvex::core

namespace kalvex::core {
namespace {

TEST(HttpClient, NestedLoopbackCallsAndTimeLimits) {
  namespace srv = kalvex::server;
  srv::testing::LoopThread loop;
  srv::Router router;
  std::unique_ptr<ApiTransport> transport;
  // transport is captured by reference and assigned after the routes are added, before any request
  // can reach /outer.
  router.get("/inner", [](srv::Request&) -> srv::Task<srv::Result> { co_return "inner"; });
  // A handler that calls its own service over the loopback address while its request is open.
  router.get("/outer", [&transport](srv::Request&) -> srv::Task<srv::Result> {
    // The outer handler waits on a second request to the same listener on the same loop, so the
    // loop must keep serving while this handler is suspended.
    ApiAnswer answer = co_await transport->send("/inner", {}, {}, {}, "GET", {});
    co_return "outer+" + *answer.body;
  });
  auto listener = loop.call([&] {
    auto l = std::make_unique<srv::Listener>(loop.executor(), "127.0.0.1", 0, router.handler());
    l->start();
    return l;
  });
  transport = std::make_unique<ApiTransport>("http://localhost:" + std::to_string(listener->port()));
  auto answer = loop.run(transport->send("/outer", {}, {}, {}, "GET", {}));
  EXPECT_EQ(*answer.body, "outer+inner");

  // A peer that accepts and never answers: only a request's own time limit ends the wait.
  boost::asio::io_context io;
  // The acceptor listens but io never runs, so a connection can be made and no answer ever comes;
  // the 100 ms limit is what ends the wait.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  HttpRequest request{.url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/",
                      .timeout = std::chrono::milliseconds(100)};
  try {
    loop.run(HttpClient::shared().send(request));
    FAIL();
  } catch (const HttpConnectionError& e) {
    // A timeout is reported as a connection error flagged as timed out.
    EXPECT_TRUE(e.timedOut());
  }
  loop.call([&] {
    // Released on the loop thread before loop goes out of scope.
    listener.reset();
    return 0;
  });
}

// Addresses come from settings: only HTTP and HTTPS are spoken, so a setting cannot have a
// local file read as an answer.
TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  kalvex::server::testing::LoopThread loop;
  // A file URL is refused as a connection error and is not read.
  EXPECT_THROW(loop.run(HttpClient::shared().send(
                   HttpRequest{.url = "file:///proc/version", .timeout = std::chrono::seconds(2)})),
               HttpConnectionError);
}

}  // namespace
}  // namespace kalvex::core

// The runtime over a real listener: routing, the cascade, middleware order and result
// conversion, checked with real HTTP calls.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "server/http/refusal.h"
#include "server/runtime/pipeline.h"
#include "server/support/raw_http.h"
#include "server/support/test_service.h"

namespace kalvex::server {
namespace {

using testing::answer;
using testing::FakeServer;
using testing::TestService;

// A record with one required flag: `kTypeName` and `fields()` tie the member to the JSON key
// "dark", so answering with a `Theme` gives `{"dark":true}` and a vector of them gives a JSON
// array.
struct Theme {
  record::Required<bool> dark;
  static constexpr std::string_view kTypeName = "Theme";
  static constexpr auto fields() { return std::tuple{record::field(&Theme::dark, "dark")}; }
};

// The handler answers "name=value", where value is the path parameter as the router hands it over,
// already decoded. The name is captured by value, so the handler keeps it after the call returns.
ResultHandler echoParam(std::string name) {
  return [name](Request& r) -> Task<Result> { co_return name + "=" + r.param(name); };
}

// Routes are tried in the order they were added. The literal "/assets/search" therefore wins over
// the `<asset>` parameter route that follows it.
TEST(Router, MatchesInRegistrationOrderWithParameters) {
  FakeServer assets;
  assets.get("/assets", answer("list"))
      .get("/assets/search", answer("search"))
      .get("/assets/<asset>", echoParam("asset"))
      .post("/assets/create", answer("created"));
  TestService service({mount(assets)}, {});

  EXPECT_EQ(service.call("GET", "/assets/search").body, "search");
  // "abc%2Fdef" is a single raw segment, so it fits `<asset>`. Only after that match is it decoded
  // to "abc/def".
  EXPECT_EQ(service.call("GET", "/assets/abc%2Fdef").body, "asset=abc/def");
  // The query string plays no part in matching; only "/assets" is compared.
  EXPECT_EQ(service.call("GET", "/assets?x=1&y=2").body, "list");
  // Each of these misses. "/assets/" ends in an empty segment, "/nothing" has no route, and
  // "/assets/search" exists only for GET. "/assets/a/b" has one segment too many for `<asset>`.
  for (auto [method, target] : {std::pair{"GET", "/assets/"}, {"GET", "/assets/create"}, {"GET", "/nothing"},
                                 {"POST", "/assets/search"}, {"GET", "/assets/a/b"}}) {
    auto r = service.call(method, target);
    if (std::string(target) == "/assets/create") {
      // GET on a POST-only literal falls to the parameter route, as the ordering says.
      EXPECT_EQ(r.body, "asset=create");
      continue;
    }
    EXPECT_EQ(r.status, 404) << method << " " << target;
    EXPECT_EQ(r.body, "Route not found");
    // The not-found answer is plain text in its body but carries no content-type header.
    EXPECT_FALSE(r.hasHeader("content-type")) << target;
  }
}

// The service's own clients encode what they put in a path: the handler gets the value back,
// decoded once, and only after the raw segments matched, so an escaped "/" cannot make the path
// another route's shape. A malformed escape is refused with the reason.
TEST(Router, PathParametersAreDecodedOnceAfterMatching) {
  FakeServer users;
  users.post("/users/<user>/disconnect", echoParam("user"));
  TestService service({mount(users)}, serviceMiddlewares({}));
  // In these cases "%7C" and "%7c" both decode, so hex case does not matter. "+" stays "+".
  // "%2541" decodes once to "%41", not to "A". "u1%2Fdisconnect" is one segment, so the path is
  // too short for the route and gives 404. A bad escape gives 400 naming the segment that holds
  // it.
  const struct {
    const char* target;
    int status;
    std::string body;
  } cases[] = {
      {"/users/auth0%7Cu1/disconnect", 200, "user=auth0|u1"},
      {"/users/auth0|u1/disconnect", 200, "user=auth0|u1"},
      {"/users/auth0%7cu1/disconnect", 200, "user=auth0|u1"},
      {"/users/a%2Fdisconnect/disconnect", 200, "user=a/disconnect"},
      {"/users/u1%2Fdisconnect", 404, "Route not found"},
      {"/users/%2541/disconnect", 200, "user=%41"},
      {"/users/a+b%20c/disconnect", 200, "user=a+b c"},
      {"/users/%zz/disconnect", 400, R"({"error":"The path holds a malformed percent escape: %zz"})"},
      {"/users/u1%/disconnect", 400, R"({"error":"The path holds a malformed percent escape: u1%"})"},
      {"/users/u1%4/disconnect", 400, R"({"error":"The path holds a malformed percent escape: u1%4"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = service.call("POST", c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
  }
}

// HEAD is served by the GET route. The body is dropped, but the headers stay, and content-length 5
// is the length of "1.0.0".
TEST(Router, HeadAnswersLikeGetWithoutBody) {
  FakeServer s;
  s.get("/.well-known/version", answer("1.0.0"));
  TestService service({mount(s)}, {});
  auto get = service.call("GET", "/.well-known/version");
  auto head = service.call("HEAD", "/.well-known/version");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.header("content-type"), get.header("content-type"));
  EXPECT_EQ(head.header("content-length"), "5");
}

TEST(Router, RefusesBadRegistrations) {
  Router router;
  // The inner catch checks the exact message and then rethrows, so `EXPECT_THROW` still sees the
  // `std::invalid_argument`.
  EXPECT_THROW(
      {
        try {
          router.get("assets", answer("x"));
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "expected route to start with a slash");
          throw;
        }
      },
      std::invalid_argument);
  EXPECT_THROW(
      {
        try {
          router.add("FETCH", "/x", answer("x"));
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "expected a valid HTTP method");
          throw;
        }
      },
      std::invalid_argument);
  // "all" is taken as a method, in lower case, while "FETCH" above is refused.
  EXPECT_NO_THROW(router.add("all", "/x", answer("x")));
}

// A 404 or 405 from one router sends the request on to the next router. Any other answer, such as
// 410, is final.
TEST(Cascade, NotFoundAndNotAllowedFallThrough) {
  FakeServer first, second, third;
  first.get("/shadowed", answer("first"))
      .get("/own404", answer(Response::text(404, "mine")))
      .get("/own405", answer(Response::text(405, "nope")))
      .post("/post-only", answer("posted"))
      .get("/only-own404", answer(Response::text(404, "mine")));
  second.get("/shadowed", answer("second"))
      .get("/own404", answer("second got it"))
      .get("/own405", answer("second too"))
      .get("/gone", answer(Response::json(410, "Asset was not found.")));
  // `third` has no routes, so a request every router misses ends with its "Route not found".
  TestService service({mount(first), mount(second), mount(third)}, {});

  EXPECT_EQ(service.call("GET", "/shadowed").body, "first");
  // The first router's own 404 answer is thrown away, and the second router answers instead.
  EXPECT_EQ(service.call("GET", "/own404").body, "second got it");
  EXPECT_EQ(service.call("GET", "/own405").body, "second too");
  auto gone = service.call("GET", "/gone");
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, "\"Asset was not found.\"");
  // "/post-only" exists only for POST in the first router, and no later router has it, so a GET
  // ends in the plain not-found answer.
  auto wrongMethod = service.call("GET", "/post-only");
  EXPECT_EQ(wrongMethod.status, 404);
  EXPECT_EQ(wrongMethod.body, "Route not found");
  // The last router's answer, though it has no such route.
  auto passedOn = service.call("GET", "/only-own404");
  EXPECT_EQ(passedOn.status, 404);
  // The body is not "mine": only the answer from the end of the cascade reaches the client.
  EXPECT_EQ(passedOn.body, "Route not found");
}

// `cascade` must throw here. `FAIL()` runs only if it returns, and an exception of any other type
// leaves the test as an error.
TEST(Cascade, EmptyListIsRefused) {
  try {
    cascade(std::vector<Handler>{});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Can't get a handler for a cascade with no inner handlers.");
  }
}

TEST(Pipeline, MiddlewaresRunInListOrderAndAnswersReturnInReverse) {
  // The trace is shared, so every copy of the wrapping lambdas held by the pipeline writes into
  // the same vector.
  auto trace = std::make_shared<std::vector<std::string>>();
  auto tracing = [trace](std::string name) -> Middleware {
    // Each middleware logs on the way in, awaits the inner handler, then logs on the way out. The
    // first one in the list is the outermost, which gives a> b> c> handler <c <b <a.
    return [trace, name](Handler inner) -> Handler {
      return [trace, name, inner](Request& r) -> Task<Response> {
        trace->push_back(name + ">");
        Response a = co_await inner(r);
        trace->push_back("<" + name);
        co_return a;
      };
    };
  };
  FakeServer s;
  s.get("/x", [trace](Request&) -> Task<Result> {
    trace->push_back("handler");
    co_return "ok";
  });
  TestService service({mount(s)}, {tracing("a"), tracing("b"), tracing("c")});
  EXPECT_EQ(service.call("GET", "/x").body, "ok");
  EXPECT_EQ(*trace, (std::vector<std::string>{"a>", "b>", "c>", "handler", "<c", "<b", "<a"}));
}

// The service middlewares add the CORS headers to every answer shown here. "x-hacker" is added to
// handler and not-found answers, but not to preflights or to a 500 from a thrown exception.
TEST(Pipeline, HeaderSetsOfHandlerPreflightAndErrorAnswers) {
  FakeServer s;
  s.get("/ok", answer("fine"))
      .get("/gone", answer(Response::json(410, "Asset was not found.")))
      .get("/boom", [](Request&) -> Task<Result> {
        throw std::runtime_error("secret details");
        co_return "unreachable";
      });
  TestService service({mount(s)}, serviceMiddlewares({}));

  auto ok = service.call("GET", "/ok");
  EXPECT_EQ(ok.header("access-control-allow-origin"), "*");
  EXPECT_EQ(ok.header("access-control-allow-headers"), "*");
  EXPECT_TRUE(ok.hasHeader("x-hacker"));
  EXPECT_EQ(ok.header("content-type"), "text/plain");

  auto gone = service.call("GET", "/gone");
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, "\"Asset was not found.\"");
  EXPECT_TRUE(gone.hasHeader("x-hacker"));
  EXPECT_EQ(gone.header("access-control-allow-origin"), "*");

  // OPTIONS is answered 200 with an empty body even for a path no router has, so a preflight never
  // depends on routing.
  for (auto target : {"/ok", "/no/such/route"}) {
    auto pre = service.call("OPTIONS", target);
    EXPECT_EQ(pre.status, 200);
    EXPECT_EQ(pre.body, "");
    EXPECT_EQ(pre.header("access-control-allow-origin"), "*");
    EXPECT_EQ(pre.header("access-control-allow-headers"), "*");
    EXPECT_FALSE(pre.hasHeader("x-hacker"));
    EXPECT_FALSE(pre.hasHeader("content-type"));
  }

  // The exception text "secret details" never reaches the client; only the generic JSON error is
  // sent.
  auto boom = service.call("GET", "/boom");
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, R"({"error":"Internal Server Error"})");
  EXPECT_EQ(boom.header("content-type"), "application/json");
  EXPECT_EQ(boom.header("access-control-allow-origin"), "*");
  EXPECT_FALSE(boom.hasHeader("x-hacker"));

  // A route miss still gets "x-hacker" and CORS, but no content type.
  auto missing = service.call("GET", "/no/such/route");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Route not found");
  EXPECT_TRUE(missing.hasHeader("x-hacker"));
  EXPECT_EQ(missing.header("access-control-allow-origin"), "*");
  EXPECT_FALSE(missing.hasHeader("content-type"));
}

TEST(Pipeline, CrashReportIdentifierIsAddedOncePerFailure) {
  auto captures = std::make_shared<int>(0);
  PipelineOptions options;
  // The hook runs once for each failure it sees. Its returned id is added to the 500 body as
  // "eventId".
  options.captureFailure = [captures](std::exception_ptr) -> Task<std::optional<std::string>> {
    ++*captures;
    co_return std::string(32, 'a');
  };
  FakeServer s;
  s.get("/boom", [](Request&) -> Task<Result> {
    throw std::runtime_error("x");
    co_return "";
  });
  s.get("/refused", [](Request&) -> Task<Result> {
    // `RequestRefused` carries its own status and message, which become the answer as a JSON
    // error.
    throw RequestRefused(400, "The name is too long");
    co_return "";
  });
  TestService service({mount(s)}, serviceMiddlewares(std::move(options)));
  auto boom = service.call("GET", "/boom");
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, R"({"error":"Internal Server Error","eventId":")" + std::string(32, 'a') + "\"}");
  EXPECT_EQ(*captures, 1);
  // A refused request is no fault of the service: its own status and message, and no report.
  auto refused = service.call("GET", "/refused");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"The name is too long"})");
  // Still one: the refusal did not reach the capture hook.
  EXPECT_EQ(*captures, 1);
}

TEST(Pipeline, DispatchSlotsSitBetweenLoggingAndCascade) {
  PipelineOptions options;
  for (int i = 0; i < 10; ++i) {
    // `i` is captured by value, so each slot appends its own digit. The answer passes from the
    // innermost slot (9) outward, so the body "slots:" grows into "slots:9876543210".
    options.dispatch.push_back(createMiddleware({.onAnswer = [i](Response a) {
      a.setBody(a.body() + std::to_string(i));
      return a;
    }}));
  }
  FakeServer s;
  s.get("/x", answer("slots:"));
  TestService service({mount(s)}, serviceMiddlewares(std::move(options)));
  // The innermost slot edits the answer first.
  EXPECT_EQ(service.call("GET", "/x").body, "slots:9876543210");
}

TEST(ResultConversion, EachResultKindBecomesItsAnswer) {
  // The directory has a fixed name under the system temp path. `create_directories` does not fail
  // if it is already there.
  auto dir = std::filesystem::temp_directory_path() / "kalvex_result_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "page.html") << "<p>hi</p>";

  FakeServer s;
  s.get("/record", answer(Theme{.dark = true}))
      .get("/records", answer(std::vector<Theme>{Theme{.dark = true}, Theme{.dark = false}}))
      .get("/map", answer(Json{{"a", 1}}))
      .get("/text", answer("plain"))
      .get("/unicode", answer("caf\xc3\xa9"))
      .get("/bytes", answer(Bytes{std::string("\x00\x01", 2)}))
      .get("/handler", answer(Handler([](Request& r) -> Task<Response> {
             co_return Response::text(201, "from handler " + r.path());
           })))
      .get("/file", answer(File{dir / "page.html"}))
      .get("/pieces", answer([] {
             // Pieces pointing into a held buffer, one of them twice, one not ASCII.
             auto held = std::make_shared<const std::string>("caf\xc3\xa9");
             Response r(200);
             // The pieces point into `*held`, and passing `held` keeps that buffer alive until the
             // answer is written. The length is 2 + 5 + 3 + 5 + 2 = 17 bytes, since "café" takes 5
             // bytes in UTF-8. The non-ASCII bytes add "; charset=utf-8" to the JSON type.
             r.setPieces({"[\"", *held, "\",\"", *held, "\"]"}, held);
             r.setHeader("Content-Type", "application/json");
             return Result(std::move(r));
           }()))
      .get("/nofile", answer(File{dir / "missing.html"}))
      .get("/nothing", answer(Result()))
      .get("/scalar", answer(Json(5)));
  TestService service({mount(s)}, serviceMiddlewares({}));

  auto record = service.call("GET", "/record");
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(record.body, R"({"dark":true})");
  EXPECT_EQ(record.header("content-type"), "application/json");
  EXPECT_EQ(service.call("GET", "/records").body, R"([{"dark":true},{"dark":false}])");
  EXPECT_EQ(service.call("GET", "/map").body, R"({"a":1})");
  EXPECT_EQ(service.call("GET", "/text").header("content-type"), "text/plain");
  // The same bytes as "/text" but not ASCII: the plain type gains "; charset=utf-8".
  auto unicode = service.call("GET", "/unicode");
  EXPECT_EQ(unicode.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(unicode.body, "caf\xc3\xa9");
  auto bytes = service.call("GET", "/bytes");
  EXPECT_EQ(bytes.header("content-type"), "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\x00\x01", 2));
  auto handler = service.call("GET", "/handler");
  EXPECT_EQ(handler.status, 201);
  EXPECT_EQ(handler.body, "from handler /handler");
  auto file = service.call("GET", "/file");
  EXPECT_EQ(file.body, "<p>hi</p>");
  // The content type of a `File` follows its extension: ".html" gives "text/html".
  EXPECT_EQ(file.header("content-type"), "text/html");
  auto pieces = service.call("GET", "/pieces");
  EXPECT_EQ(pieces.body, "[\"caf\xc3\xa9\",\"caf\xc3\xa9\"]");
  EXPECT_EQ(pieces.header("content-length"), "17");
  EXPECT_EQ(pieces.header("content-type"), "application/json; charset=utf-8");
  auto nofile = service.call("GET", "/nofile");
  EXPECT_EQ(nofile.status, 404);
  EXPECT_EQ(nofile.body, "");  // the only router's answer is the last one of the cascade
  for (auto target : {"/nothing", "/scalar"}) {
    auto r = service.call("GET", target);
    EXPECT_EQ(r.status, 500) << target;
    EXPECT_EQ(r.body, R"({"error":"Internal Server Error"})");
  }
  // Removing the directory leaves nothing behind for the next run, which uses the same path.
  std::filesystem::remove_all(dir);
}

TEST(RequestBody, BadOrTooDeepJsonIsTheGenericFailure) {
  FakeServer s;
  // The handler sends the parsed body back, so a body that parses comes back as compact JSON.
  s.post("/echo", [](Request& r) -> Task<Result> { co_return r.json(); });
  TestService service({mount(s)}, serviceMiddlewares({}));
  EXPECT_EQ(service.call("POST", "/echo", {"Content-Type: application/json"}, R"({"a":[1]})").body,
            R"({"a":[1]})");
  // 600 opening brackets then 600 closing ones make valid JSON, but it is nested deeper than the
  // parser takes. Like the empty and malformed bodies, it gives the generic 500, not a 400.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  for (const std::string& body : {std::string(), std::string("{nope"), deep}) {
    auto r = service.call("POST", "/echo", {"Content-Type: application/json"}, body);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, R"({"error":"Internal Server Error"})");
  }
}

}  // namespace
}  // namespace kalvex::server

namespace kalvex::server {
namespace {

constexpr std::pair<std::string_view, std::string_view> kWellKnownRoutes[] = {
    {"health", "/.well-known/health"}, {"version", "/.well-known/version"}};
// Names map to paths. `routeOf` below finds "version" by name and throws `std::logic_error` for a
// name that is not in the table.
constexpr RouteTable WellKnownRoutes{kWellKnownRoutes};

TEST(Endpoints, PerRouteMiddlewareWrapsOnlyItsRoute) {
  Middleware tagged = createMiddleware({.onAnswer = [](Response a) {
    a.setHeader("X-Route", "wrapped");
    return a;
  }});
  testing::FakeServer s;
  // The endpoint is pushed with its own middleware, so only this route is wrapped. "/pkce/token",
  // added the usual way, gets no "X-Route".
  s.list.push_back(Endpoint::post(s.router, "/pkce/response/code", testing::answer("code"), tagged));
  s.post("/pkce/token", testing::answer("token"));
  testing::TestService service({mount(s)}, {});
  EXPECT_EQ(service.call("POST", "/pkce/response/code").header("x-route"), "wrapped");
  EXPECT_FALSE(service.call("POST", "/pkce/token").hasHeader("x-route"));
  EXPECT_EQ(routeOf(WellKnownRoutes, "version"), "/.well-known/version");
  EXPECT_THROW(routeOf(WellKnownRoutes, "missing"), std::logic_error);
}

}  // namespace
}  // namespace kalvex::server

namespace kalvex::server {
namespace {

TEST(Listener, LargeBodiesThatAskToContinueAreAccepted) {
  testing::FakeServer s;
  s.post("/size", [](Request& r) -> Task<Result> { co_return std::to_string(r.body().size()); });
  testing::TestService service({mount(s)}, {});
  // The body is 2 MiB.
  std::string body(2 * 1024 * 1024, 'x');
  // The test client waits for "100 Continue" longer than its whole time limit, so the call
  // fails unless the listener sends it.
  auto r = service.call("POST", "/size", {"Expect: 100-continue"}, body);
  // The handler answers with the size it received, so equal sizes show the whole body arrived.
  EXPECT_EQ(r.body, std::to_string(body.size()));
}

// Without the error middleware a failing handler is still a failure on the wire, never an empty
// 200, and the connection goes on serving.
TEST(Listener, AFailureNoMiddlewareAnswersIsA500) {
  testing::FakeServer s;
  s.get("/fails", [](Request&) -> Task<Result> {
    throw std::runtime_error("the handler broke");
    co_return Result();
  });
  s.get("/ping", answer("pong"));
  testing::TestService service({mount(s)}, {});
  const auto failed = service.call("GET", "/fails");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, R"({"error":"Internal Server Error"})");
  // Both requests are sent on one connection. The first answer must begin the stream as a 500
  // (`rfind` at 0), and "pong" after it shows the connection was kept open.
  const std::string both = testing::rawExchange(service.port(), "GET /fails HTTP/1.1\r\nHost: localhost\r\n\r\n"
                                                                "GET /ping HTTP/1.1\r\nHost: localhost\r\n\r\n").received;
  EXPECT_EQ(both.rfind("HTTP/1.1 500", 0), 0u) << both;
  EXPECT_NE(both.find("pong"), std::string::npos) << both;
}

TEST(Listener, ConnectionsThatWaitTogetherAreAllServed) {
  testing::FakeServer s;
  s.get("/ping", [](Request&) -> Task<Result> { co_return std::string("pong"); });
  testing::TestService service({mount(s)}, {});
  // The loop is held while the clients connect and send, so all of them wait to be accepted at
  // once.
  std::promise<void> release;
  // The posted task blocks the service loop until `release` is set, so none of the 40 clients is
  // accepted before then.
  asio::post(service.loop().io(), [held = release.get_future().share()] { held.wait(); });
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> clients;
  const std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 40; ++i) {
    auto& c = clients.emplace_back(std::make_unique<tcp::socket>(io));
    // The connect completes from the system backlog even though the loop is blocked.
    c->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(service.port())));
    asio::write(*c, asio::buffer(request));
  }
  // Unblocking the loop lets the listener take all the waiting connections at once.
  release.set_value();
  for (size_t i = 0; i < clients.size(); ++i) {
    // Each answer is read on the test's own loop, with a deadline.
    std::string answer;
    std::array<char, 1024> chunk;
    // If the timer expires, the socket is closed, which makes the pending read end with an error
    // and `io.run()` return.
    asio::steady_timer deadline(io, std::chrono::seconds(10));
    bool timedOut = false;
    deadline.async_wait([&](beast::error_code e) {
      if (!e) {
        timedOut = true;
        clients[i]->close();
      }
    });
    // Reads until an error. With "Connection: close", the server closing the connection after its
    // answer ends the read. The bytes of each call are appended before the error is checked, so
    // the last chunk is kept.
    std::function<void()> readMore = [&] {
      clients[i]->async_read_some(asio::buffer(chunk), [&](beast::error_code e, size_t n) {
        answer.append(chunk.data(), n);
        if (e) {
          // The deadline is cancelled so nothing is left pending, and `io.run()` returns.
          deadline.cancel();
          return;
        }
        readMore();
      });
    };
    readMore();
    // `restart` is needed because the previous `run()` left the context stopped once it ran out of
    // work.
    io.restart();
    io.run();
    EXPECT_FALSE(timedOut) << "connection " << i << " was not answered";
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << "connection " << i << ": " << answer;
    EXPECT_NE(answer.find("pong"), std::string::npos) << "connection " << i << ": " << answer;
  }
}

}  // namespace
}  // namespace kalvex::server

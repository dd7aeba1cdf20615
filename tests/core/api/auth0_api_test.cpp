// The identity-provider client against a fake provider on 127.0.0.1: what each of the four
// calls sends, and how their answers and failures come back.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "common/errors.h"
#include "core/api/auth0_api.h"
#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/support/loop_thread.h"

namespace kalvex::core {
namespace {

namespace srv = kalvex::server;

// One record per request, appended in arrival order so tests index calls by position.
struct Seen {
  std::string method, target, body, contentType, accept, authorization;
  size_t authorizationHeaders = 0;
};

// The status and body a path answers with; a default Canned is a 200 with an empty body.
struct Canned {
  int status = 200;
  std::string body;
};

// The fake provider answers each of its four paths with what the test put under that path.
class Auth0ApiTest : public ::testing::Test {
 protected:
  Auth0ApiTest() {
    // The four paths share one handler; path points at a string literal, so capturing the pointer
    // by value stays valid.
    for (const char* path : {"/userinfo", "/oauth/token", "/authorize", "/v2/logout"}) {
      router_.add("ALL", path, [this, path](srv::Request& r) -> srv::Task<srv::Result> {
        seen_.push_back(
            {r.method(), std::string(r.message().target()), r.body(), r.header("Content-Type"),
             r.header("Accept"), r.header("Authorization"),
             static_cast<size_t>(r.message().count(boost::beast::http::field::authorization))});
        // operator[] would insert a default empty 200 for an unset path, but the constructor sets
        // all four.
        const Canned canned = answers_[path];
        // Every answer is labelled application/json, even the query-string text of /authorize.
        co_return srv::Response::text(canned.status, canned.body, "application/json");
      });
    }
    listener_ = loop_.call([this] {
      auto l = std::make_unique<srv::Listener>(loop_.executor(), "127.0.0.1", 0, router_.handler());
      l->start();
      return l;
    });
    transport_ =
        std::make_unique<ApiTransport>("http://127.0.0.1:" + std::to_string(listener_->port()));
    api_ = std::make_unique<Auth0Api>(*transport_);
    // Default answers that tests overwrite one path at a time.
    answers_["/oauth/token"] = {
        200, R"({"access_token":"at","token_type":"Bearer","expires_in":86400,"scope":"openid"})"};
    answers_["/userinfo"] = {200, R"({"name":"Ada","user_id":"auth0|1"})"};
    answers_["/authorize"] = {200, "code=c1&state=s1"};
    answers_["/v2/logout"] = {200, "OK"};
  }
  ~Auth0ApiTest() override {
    loop_.call([this] {
      listener_.reset();
      return 0;
    });
  }

  template <class T>
  T run(srv::Task<T> task) {
    // Blocks until the task finishes on the loop thread; failures thrown there reach the caller.
    return loop_.run(std::move(task));
  }
  std::vector<Seen> seen() {
    // Copies the records on the loop thread, where handlers append to them.
    return loop_.call([this] { return seen_; });
  }

  // Arguments built as locals first: GCC 12 mishandles class temporaries in co_await calls.
  srv::Task<std::string> authorize(std::optional<std::string> redirect) {
    std::vector<std::string> scopes{"openid", "offline_access", "profile", "email",
                                    "user_metadata"};
    std::string audience = "https://api.test", type = "code", client = "client-1", method = "S256",
                challenge = "chal", prompt = "login", state = "st";
    std::optional<std::string> mode = "form_post";
    // The redirect is the only argument a test varies; the query order that comes out is set by
    // the client, not by this argument order.
    std::string text = co_await api_->authorizeAuth0(audience, scopes, type, client, method,
                                                     challenge, mode, prompt, redirect, state);
    co_return text;
  }
  srv::Task<OAuthToken> exchange(std::optional<std::string> verifier) {
    // The client id and code hold a space, & and =, which must come out as %20, %26 and %3D in the
    // form body.
    std::optional<std::string> grant = "authorization_code", client = "client 1", code = "K&=1",
                               redirect = "http://localhost:5323/pkce/response/code";
    OAuthToken token =
        co_await api_->exchangeForAuth0Token(grant, client, code, redirect, verifier);
    co_return token;
  }

  srv::testing::LoopThread loop_;
  srv::Router router_;
  std::unique_ptr<srv::Listener> listener_;
  std::unique_ptr<ApiTransport> transport_;
  std::unique_ptr<Auth0Api> api_;
  std::map<std::string, Canned> answers_;
  std::vector<Seen> seen_;
};

// (code, message) of a failed call; (-1, what) for failures other than ApiError.
template <class F>
std::pair<int, std::string> failureOf(F call) {
  try {
    call();
  } catch (const ApiError& e) {
    return {e.code(), e.message()};
  } catch (const std::exception& e) {
    return {-1, e.what()};
  }
  return {0, "no failure"};
}

TEST_F(Auth0ApiTest, TokenExchangeSendsTheFormInOrderWithoutAudience) {
  // The first call carries a verifier whose - and ~ stay unencoded in the body.
  const OAuthToken token = run(exchange("v-1~x"));
  EXPECT_EQ(token.accessToken.get(), "at");
  EXPECT_EQ(token.expiresIn.get(), 86400);

  run(exchange(std::nullopt));
  const auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].method, "POST");
  EXPECT_EQ(s[0].target, "/oauth/token");
  EXPECT_EQ(
      s[0].body,
      "grant_type=authorization_code&client_id=client%201&code=K%26%3D1"
      "&redirect_uri=http%3A%2F%2Flocalhost%3A5323%2Fpkce%2Fresponse%2Fcode&code_verifier=v-1~x");
  EXPECT_EQ(s[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(s[0].accept, "application/json");
  // The token call carries no Authorization header.
  EXPECT_EQ(s[0].authorizationHeaders, 0u);
  // An absent verifier leaves its field out.
  EXPECT_EQ(s[1].body,
            "grant_type=authorization_code&client_id=client%201&code=K%26%3D1"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A5323%2Fpkce%2Fresponse%2Fcode");
}

TEST_F(Auth0ApiTest, AuthorizationQueryAndTextResult) {
  // The answer comes back as raw text even though it is served as JSON.
  EXPECT_EQ(run(authorize("http://localhost:5323/pkce/response/code")), "code=c1&state=s1");
  EXPECT_EQ(run(authorize(std::nullopt)), "code=c1&state=s1");
  const auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].method, "GET");
  EXPECT_EQ(s[0].target,
            "/authorize?audience=https%3A%2F%2Fapi.test&scope=openid+offline_access+profile+email+"
            "user_metadata"
            "&response_type=code&client_id=client-1&state=st"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A5323%2Fpkce%2Fresponse%2Fcode"
            "&code_challenge_method=S256&code_challenge=chal&prompt=login&response_mode=form_post");
  // This call asks for form-encoded text rather than JSON.
  EXPECT_EQ(s[0].accept, "application/x-www-form-urlencoded");
  EXPECT_EQ(s[0].contentType, "");
  EXPECT_EQ(s[0].body, "");
  // Without a redirect address the other parameters keep their order.
  EXPECT_EQ(s[1].target,
            "/authorize?audience=https%3A%2F%2Fapi.test&scope=openid+offline_access+profile+email+"
            "user_metadata"
            "&response_type=code&client_id=client-1&state=st"
            "&code_challenge_method=S256&code_challenge=chal&prompt=login&response_mode=form_post");
}

TEST_F(Auth0ApiTest, UserInfoNeedsTheBearerSchemeAndSendsItOnce) {
  // Without an auth0 scheme the call fails with a plain exception before any request is sent.
  EXPECT_EQ(failureOf([&] { run(api_->getAuth0UserInfo()); }),
            std::make_pair(-1, std::string("Authentication undefined: auth0")));
  EXPECT_TRUE(seen().empty());  // nothing was sent

  transport_->setAuthScheme("auth0", AuthScheme::bearer("tok-1"));
  const Auth0User user = run(api_->getAuth0UserInfo());
  EXPECT_EQ(user.name, "Ada");
  // The answer's user_id is read into userId.
  EXPECT_EQ(user.userId, "auth0|1");
  auto s = seen();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].target, "/userinfo");
  EXPECT_EQ(s[0].authorization, "Bearer tok-1");
  EXPECT_EQ(s[0].authorizationHeaders, 1u);

  // A cleared scheme adds no header; an answer without any optional key still reads.
  transport_->setAuthScheme("auth0", AuthScheme::bearer(std::nullopt));
  answers_["/userinfo"] = {200, "{}"};
  const Auth0User bare = run(api_->getAuth0UserInfo());
  EXPECT_FALSE(bare.userId.has_value());
  // The second request, made after the scheme was cleared.
  EXPECT_EQ(seen()[1].authorizationHeaders, 0u);
}

TEST_F(Auth0ApiTest, LogoutYieldsTheBodyText) {
  EXPECT_EQ(run(api_->auth0Logout("client-1")), "OK");
  // The client id travels in the query, and Accept is JSON even though the body is returned as
  // text.
  EXPECT_EQ(seen()[0].target, "/v2/logout?client_id=client-1");
  EXPECT_EQ(seen()[0].accept, "application/json");
}

TEST_F(Auth0ApiTest, StatusesOtherThan200Fail) {
  transport_->setAuthScheme("auth0", AuthScheme::bearer("tok-1"));
  // Keyed by path, so the map runs the calls in sorted path order, each once per case.
  const std::map<std::string, std::function<void()>> calls{
      {"/userinfo", [&] { run(api_->getAuth0UserInfo()); }},
      {"/oauth/token", [&] { run(exchange("v")); }},
      {"/authorize", [&] { run(authorize(std::nullopt)); }},
      {"/v2/logout", [&] { run(api_->auth0Logout("c")); }},
  };
  struct Case {
    Canned answer;
    std::pair<int, std::string> failure;
  };
  // 201 and 204 are not accepted and become 500; 401 keeps its status, with the body as message.
  const Case cases[] = {
      {{201, "{}"}, {500, "Invalid response code 201 returned from API"}},
      {{204, ""}, {500, "Invalid response code 204 returned from API"}},
      {{401, R"({"error":"unauthorized"})"}, {401, R"({"error":"unauthorized"})"}},
      {{200, ""}, {}},  // judged by the decoder, below
  };
  for (const auto& [path, call] : calls) {
    for (const Case& c : cases) {
      // Only this path's answer changes; after its last case it is left at the empty 200.
      answers_[path] = c.answer;
      // An empty 200 body is still a body to the frame: the text results yield "".
      if (c.answer.status == 200 && (path == "/authorize" || path == "/v2/logout")) {
        EXPECT_EQ(failureOf(call).first, 0) << path;
        continue;
      }
      if (c.answer.status == 200) {
        // The user and token calls decode JSON, so an empty 200 body fails for them.
        EXPECT_NE(failureOf(call).first, 0) << path;  // the JSON reader refuses an empty text
        continue;
      }
      EXPECT_EQ(failureOf(call), c.failure) << path << " " << c.answer.status;
    }
  }
}

}  // namespace
}  // namespace kalvex::core

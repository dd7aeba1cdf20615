// Sign-in and sign-out end to end: the OS routes driving the PKCE, users and user servers over
// the real loopback API, a fake identity provider on 127.0.0.1 and a browser that records the
// URLs it is given (the test plays the browser's form post).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/url_encoding.h"
#include "core/model/users.h"
#include "database/tables/moor_sign_in.h"
#include "server/pkce/form_query.h"
#include "server/users/sign_in_service.h"

namespace kalvex::server {
namespace {

using testing::HttpResult;
using testing::SignInService;

// The value of one query parameter of a URL, percent-decoded ("" when absent).
std::string queryValue(const std::string& url, const std::string& name) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return "";
  const Json pairs = parseFormQuery(url.substr(q + 1));
  return pairs.contains(name) ? pairs[name].get<std::string>() : std::string();
}

class OSHttpTest : public ::testing::Test {
 protected:
  // A whole sign-in: the browser opens the authorization, the user signs in there, and the
  // provider's answer comes back as the browser's form post.
  struct SignIn {
    HttpResult answer, browserPage;
    std::string authorizeUrl;
  };
  std::future<HttpResult> startSignIn() {
    return std::async(std::launch::async, [this] { return s.call("POST", "/os/sign_in"); });
  }
  // The browser's form post of the provider's answer to the authorization at this URL.
  std::future<HttpResult> postFromBrowser(const std::string& authorizeUrl) {
    const std::string form = "code=c-1&state=" + core::encodeComponent(queryValue(authorizeUrl, "state"));
    return std::async(std::launch::async, [this, form] {
      return s.call("POST", "/pkce/response/code", form, {"Origin: " + s.providerBase()},
                    "application/x-www-form-urlencoded");
    });
  }
  SignIn signIn(size_t browserOpens = 1) {
    auto signing = startSignIn();
    SignIn done;
    done.authorizeUrl = s.waitForBrowser(browserOpens);
    auto browser = postFromBrowser(done.authorizeUrl);
    done.answer = signing.get();
    done.browserPage = browser.get();
    return done;
  }

  SignInService s;
};

TEST_F(OSHttpTest, SignInRunsTheWholeBrowserSignIn) {
  const SignIn done = signIn();
  ASSERT_EQ(done.answer.status, 200) << done.answer.body;
  EXPECT_EQ(*record::fromJson<core::UserProfile>(parseJson(done.answer.body)).id, "g-1");

  // The identity provider is asked for a fresh login with the PKCE server's five scopes, and
  // the seed's and the token request's redirect addresses are the one setting.
  const std::string& url = done.authorizeUrl;
  EXPECT_EQ(url.rfind(s.providerBase() + "/authorize?", 0), 0u) << url;
  EXPECT_EQ(queryValue(url, "prompt"), "login");
  EXPECT_EQ(queryValue(url, "scope"), "openid offline_access profile email user_metadata");
  EXPECT_EQ(queryValue(url, "response_mode"), "form_post");
  EXPECT_EQ(queryValue(url, "client_id"), SignInService::kClient);
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0);
  const std::string redirect = *pkce->auth0->redirects->authenticated;
  EXPECT_EQ(queryValue(url, "redirect_uri"), redirect);
  ASSERT_EQ(s.tokenRequests().size(), 1u);
  const Json exchange = parseFormQuery(s.tokenRequests()[0]);
  EXPECT_EQ(exchange["redirect_uri"], redirect);
  EXPECT_EQ(exchange["code"], "c-1");
  EXPECT_EQ(exchange["grant_type"], "authorization_code");
  EXPECT_EQ(exchange["code_verifier"].get<std::string>().size(), 128u);

  // The browser moves on to the web application's page naming the same user.
  ASSERT_EQ(done.browserPage.status, 200) << done.browserPage.body;
  EXPECT_NE(done.browserPage.body.find(std::string(SignInService::kWebApp) + "/authenticated?os=svc-1&user=g-1"),
            std::string::npos)
      << done.browserPage.body;

  EXPECT_EQ(s.currentUser(), "g-1");
  EXPECT_EQ(s.storedUsers(), std::vector<std::string>{"g-1"});
  ASSERT_TRUE(s.publishedUser());
  EXPECT_EQ(*s.publishedUser()->id, "g-1");
}

TEST_F(OSHttpTest, SignInWithARefusedIdTokenFailsAndSelectsNobody) {
  Json claims = s.idClaims("g-1");
  claims["aud"] = "client-2";
  s.tokenClaims = claims;
  auto signing = startSignIn();
  auto browser = postFromBrowser(s.waitForBrowser(1));
  EXPECT_EQ(signing.get().status, 500);
  EXPECT_TRUE(s.storedUsers().empty());
  EXPECT_EQ(s.currentUser(), std::nullopt);

  // Its browser page is told at once, and never names the user of a later sign-in.
  ASSERT_EQ(browser.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const HttpResult first = browser.get();
  EXPECT_NE(first.body.find("Sign-in failed"), std::string::npos) << first.body;
  s.tokenClaims = s.idClaims("g-1");
  s.tokenClaims.erase("nonce");  // the next sign-in's own nonce is added at its exchange
  const SignIn next = signIn(2);
  ASSERT_EQ(next.answer.status, 200);
  EXPECT_NE(next.browserPage.body.find("user=g-1"), std::string::npos) << next.browserPage.body;
  EXPECT_EQ(first.body.find("g-1"), std::string::npos) << first.body;
}

TEST_F(OSHttpTest, SignInSendsTheNonceAndRefusesAnIdTokenWithoutIt) {
  Json claims = s.idClaims("g-1");
  claims["nonce"] = "another sign-in's nonce";
  s.tokenClaims = claims;
  auto signing = startSignIn();
  const std::string url = s.waitForBrowser(1);
  auto browser = postFromBrowser(url);
  EXPECT_EQ(signing.get().status, 500);
  EXPECT_TRUE(s.storedUsers().empty());
  browser.get();
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->challenge);
  EXPECT_EQ(queryValue(url, "nonce"), pkce->challenge->nonce.get());
}

TEST_F(OSHttpTest, TheProvidersFormPostIsAcceptedFromItsOriginAndNullOnly) {
  const std::string form = "code=c&state=s";
  const std::string provider = s.providerBase();
  for (const auto& [origin, route, allowed] : std::vector<std::tuple<std::string, std::string, bool>>{
           {provider, "/pkce/response/code", true},
           {"null", "/pkce/response/code", true},
           {SignInService::kWebApp, "/pkce/response/code", true},  // the web app, everywhere
           {"https://evil.test", "/pkce/response/code", false},
           {"null", "/os/sign_in", false},
           {"null", "/pkce/token", false},
           {SignInService::kWebApp, "/users", true},
       }) {
    SCOPED_TRACE(origin + " " + route);
    const auto r = s.call(route == "/users" ? "GET" : "POST", route, route == "/users" ? "" : form,
                          {"Origin: " + origin}, "application/x-www-form-urlencoded");
    // Allowed ones reach the route (which fails for want of a pending sign-in, or answers).
    if (allowed) {
      EXPECT_NE(r.status, 403) << r.body;
    } else {
      EXPECT_EQ(r.status, 403) << r.body;
      // Only the form post's refusal is the sign-in's page (which ends the sign-in it names).
      if (route != "/pkce/response/code") {
        EXPECT_EQ(r.body, R"({"error":"Forbidden"})");
      }
    }
  }
}

TEST(SignInOrigins, TheProvidersOriginOnlyOnItsFormPost) {
  const OriginPolicy policy = serviceOriginPolicy("https://web.test/app", "https://id.test/tenant");
  const std::string post = "/pkce/response/code";
  EXPECT_TRUE(policy.allowsOrigin("https://id.test", post));
  EXPECT_TRUE(policy.allowsOrigin("null", post));
  EXPECT_FALSE(policy.allowsOrigin("https://id.test", "/pkce/token"));
  EXPECT_FALSE(policy.allowsOrigin("null", "/pkce/challenge"));
  EXPECT_FALSE(policy.allowsOrigin("https://id.test.evil", post));
  EXPECT_TRUE(policy.allowsOrigin("https://web.test", "/users"));  // the web app, by default
  EXPECT_EQ(originOf("https://id.test:8443/a?b#c"), "https://id.test:8443");
}

TEST_F(OSHttpTest, SignOutLogsOutClearsAndDisconnectsTheCurrentUser) {
  ASSERT_EQ(signIn().answer.status, 200);
  s.storeUser("other");

  auto r = s.call("POST", "/os/sign_out");
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> remaining;
  for (const auto& u : record::fromJson<core::Users>(parseJson(r.body)).iterable) remaining.push_back(*u.id);
  EXPECT_EQ(remaining, std::vector<std::string>{"other"});

  const auto targets = s.providerTargets();
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.back(), "/v2/logout?client_id=client-1");
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0);
  EXPECT_FALSE(pkce->auth0->oAuth->token);
  EXPECT_FALSE(pkce->challenge);
  EXPECT_EQ(s.currentUserSettledAt(std::nullopt), std::nullopt);
  EXPECT_EQ(s.opened().back(), std::string(SignInService::kWebApp) + "/unauthenticated?os=svc-1&user=g-1");
}

TEST_F(OSHttpTest, SignOutClearsTheLocalStateWhenTheProviderRefusesTheLogout) {
  ASSERT_EQ(signIn().answer.status, 200);
  s.logoutStatus = 503;
  auto r = s.call("POST", "/os/sign_out");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(record::fromJson<core::Users>(parseJson(r.body)).iterable.empty());
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);
  EXPECT_EQ(s.rows<database::MoorPKCEChallenge>(), 0u);
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0);
  EXPECT_FALSE(pkce->auth0->oAuth->token);
  EXPECT_EQ(s.currentUserSettledAt(std::nullopt), std::nullopt);
}

TEST_F(OSHttpTest, SignOutWithoutACurrentUserFailsBeforeTouchingAnything) {
  s.exchangeToken();
  const size_t providerCalls = s.providerTargets().size();
  auto r = s.call("POST", "/os/sign_out");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(s.providerTargets().size(), providerCalls);  // no logout
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);  // an exchanged token is only held until its user is checked
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0);
  EXPECT_TRUE(pkce->auth0->oAuth->token);
  EXPECT_TRUE(s.opened().empty());
}

}  // namespace
}  // namespace kalvex::server

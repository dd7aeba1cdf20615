// The PKCE routes end to end: real runtime and store, a fake identity provider on 127.0.0.1
// and a browser that records the URLs it is given.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/api/url_encoding.h"
#include "server/pkce/pkce_challenge.h"
#include "server/pkce/pkce_service.h"
#include "server/pkce/system_browser.h"
#include "server/support/outside_write_lock.h"
#include "support/failing_disk.h"

namespace kalvex::server {
namespace {

using testing::body;
using testing::HttpResult;
using testing::PKCEService;

constexpr const char* kForm = "application/x-www-form-urlencoded";

// A token checked and kept, as the users server does it.
void keepAToken(PKCEService& s) {
  s.onLoop([&] {
    s.server().keepToken(core::OAuthToken{.accessToken = "at-1",
                                          .tokenType = core::OAuthTokenTokenTypeEnum::bearer,
                                          .expiresIn = 60,
                                          .scope = "openid",
                                          .refreshToken = "rt-1",
                                          .idToken = "it-1"});
    return 0;
  });
}

class PKCEHttpTest : public ::testing::Test {
 protected:
  Json challenge() {
    auto r = s.call("GET", "/pkce/challenge");
    EXPECT_EQ(r.status, 200) << r.body;
    return body(r);
  }

  // The seed the sign-in sends: prompt none, three scopes.
  Json seedFor(const Json& challenged) {
    return {{"response_type", "code"},
            {"state", challenged["state"]},
            {"nonce", challenged["nonce"]},
            {"redirect_uri", s.base() + "/pkce/response/code"},
            {"code_challenge", challenged["challenge"]},
            {"code_challenge_method", "S256"},
            {"audience", "https://api.test"},
            {"prompt", "none"},
            {"scope", {"openid", "email", "offline_access"}},
            {"client_id", "client-1"},
            {"response_mode", "form_post"}};
  }

  // A token step for this challenge.
  static Json tokenizedFor(const Json& challenged) {
    return {{"grant_type", "authorization_code"},
            {"client_id", "client-1"},
            {"code", "c"},
            {"redirect_uri", "r"},
            {"code_verifier", challenged["verifier"]}};
  }

  // POST /pkce/code, which stays open until the browser posts back.
  std::future<HttpResult> startCode(const Json& seed) {
    return std::async(std::launch::async,
                      [this, seed] { return s.call("POST", "/pkce/code", seed.dump()); });
  }
  // Waits until the browser has been asked to open `count` URLs.
  std::string waitForBrowser(size_t count) {
    for (int i = 0; i < 500 && s.opened().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(s.opened().size(), count);
    return s.opened().size() >= count ? s.opened()[count - 1] : std::string();
  }
  // The browser's form post, which stays open until the sign-in has its user.
  std::future<HttpResult> post(const std::string& form) {
    return std::async(std::launch::async,
                      [this, form] { return s.call("POST", "/pkce/response/code", form, kForm, false); });
  }
  // The sign-in of the authorization with this state found its user.
  void signedIn(const Json& challenged, const std::string& userId) {
    s.onLoop([&] {
      core::UserProfile user{};
      user.id = userId;
      s.server().completeUser(challenged["state"].get<std::string>(), user);
      return 0;
    });
  }
  std::shared_ptr<core::PKCE> shared() {
    return s.onLoop([] { return *State::instance().pkce.last(); });
  }

  PKCEService s;
};

TEST(PKCEChallenge, VerifierChallengeAndState) {
  // Reference: `openssl dgst -sha256 -binary | base64 | tr '+/' '-_'`, padding dropped.
  EXPECT_EQ(codeChallengeOf("dBjftJeZ4CVP-mJ92UorRGlnLWq7DE9t4EBtQ8iWBhs"),
            "xkPvrAZoU6alK5D2l0gPyAW8QlSDm3IzsNhs3owXGCU");
  const std::string verifier = makeCodeVerifier();
  EXPECT_EQ(verifier.size(), 128u);
  EXPECT_EQ(verifier.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~"),
            std::string::npos);
  EXPECT_NE(makeCodeVerifier(), verifier);
  EXPECT_EQ(stateOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SystemBrowser, ProgramBySystem) {
  EXPECT_EQ(browserProgramFor("linux"), "x-www-browser");
  EXPECT_EQ(browserProgramFor("macos"), "open");
  for (const char* other : {"windows", "plan9"}) {
    try {
      browserProgramFor(other);
      ADD_FAILURE() << other;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), "Unsupported platform: " + std::string(other));
    }
  }
}

TEST_F(PKCEHttpTest, ChallengeTwiceReplacesTheStoredOne) {
  const Json first = challenge()["challenge"];
  const Json second = challenge()["challenge"];
  for (const Json& c : {first, second}) {
    const std::string verifier = c["verifier"];
    EXPECT_EQ(verifier.size(), 128u);
    EXPECT_EQ(c["state"], c["nonce"]);
    EXPECT_EQ(c["state"], stateOf(verifier));
    EXPECT_EQ(c["challenge"], codeChallengeOf(verifier));
    EXPECT_EQ(c["challenge"].get<std::string>().size(), 43u);
    EXPECT_EQ(c["method"], "S256");
  }
  EXPECT_NE(first["verifier"], second["verifier"]);
  EXPECT_EQ(s.rows<database::MoorPKCEChallenge>(), 1u);
  EXPECT_EQ(shared()->challenge->verifier.get(), second["verifier"]);
}

TEST_F(PKCEHttpTest, WholeSignIn) {
  const Json challenged = challenge()["challenge"];
  auto code = startCode(seedFor(challenged));
  const std::string url = waitForBrowser(1);
  // The provider is asked for its own prompt and five scopes, whatever the seed said.
  EXPECT_EQ(url.rfind(s.settings()->auth0->domain.get() + "/authorize?", 0), 0u) << url;
  EXPECT_NE(url.find("&scope=openid+offline_access+profile+email+user_metadata&"),
            std::string::npos)
      << url;
  EXPECT_NE(url.find("&prompt=login&"), std::string::npos) << url;
  EXPECT_NE(url.find("&state=" + challenged["state"].get<std::string>() + "&"), std::string::npos)
      << url;

  // The form may reach the service in any chunking; the state must be the request's.
  auto page = post("code=the%2Bcode&state=" + challenged["state"].get<std::string>());
  const HttpResult coded = code.get();
  ASSERT_EQ(coded.status, 200) << coded.body;
  EXPECT_EQ(body(coded)["result"]["code"], "the+code");
  EXPECT_EQ(s.rows<database::MoorPKCECode>(), 1u);

  const Json tokenized = {{"grant_type", "authorization_code"},
                          {"client_id", "client-1"},
                          {"code", "the+code"},
                          {"redirect_uri", s.base() + "/pkce/response/code"},
                          {"code_verifier", challenged["verifier"]},
                          {"audience", "https://api.test"}};
  const HttpResult tokened = s.call("POST", "/pkce/token", tokenized.dump());
  ASSERT_EQ(tokened.status, 200) << tokened.body;
  EXPECT_EQ(body(tokened)["auth0"]["oAuth"]["token"]["access_token"], "at-1");
  const auto exchanged = s.providerRequests();
  ASSERT_EQ(exchanged.size(), 1u);
  EXPECT_EQ(exchanged[0].body,
            "grant_type=authorization_code&client_id=client-1&code=the%2Bcode&redirect_uri=" +
                core::encodeComponent(s.base() + "/pkce/response/code") +
                "&code_verifier=" + challenged["verifier"].get<std::string>());

  // Both transports now carry the access token.
  const auto user = s.loop().run([](PKCEService& svc) -> Task<core::Auth0User> {
    std::shared_ptr<core::Auth0Api> api = co_await svc.holder().internal();
    core::Auth0User u = co_await api->getAuth0UserInfo();
    co_return u;
  }(s));
  EXPECT_EQ(user.userId, "u1");
  EXPECT_EQ(s.providerRequests()[1].authorization, "Bearer at-1");
  // The browser hook lets the provider's other calls through.
  const std::string loggedOut = s.loop().run([](PKCEService& svc) -> Task<std::string> {
    std::shared_ptr<core::Auth0Api> api = co_await svc.holder().internal();
    std::string text = co_await api->auth0Logout("client-1");
    co_return text;
  }(s));
  EXPECT_EQ(loggedOut, "OK");
  EXPECT_EQ(s.opened().size(), 1u);
  EXPECT_EQ(s.loopbackAuthorization(), "Bearer at-1");

  // The browser's page waits for the user, then moves on to the web application.
  EXPECT_EQ(page.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  signedIn(challenged, "u|1");
  const HttpResult shown = page.get();
  EXPECT_EQ(shown.status, 200);
  EXPECT_EQ(shown.header("content-type").rfind("text/html", 0), 0u) << shown.header("content-type");
  EXPECT_EQ(
      shown.body,
      R"(<script> window.location.replace("https://web.test/authenticated?os=svc-1&user=u%7C1") </script>)");
}

// Posts that belong to no sign-in in progress (nothing pending, a forged or old state) get the
// failure page at once and change nothing; a new challenge meanwhile does not change the values
// the pending sign-in checks against.
TEST_F(PKCEHttpTest, PostsForNoSignInInProgressAndNewChallengesLeaveThePendingOneIntact) {
  const auto expectFailurePage = [](const HttpResult& shown) {
    EXPECT_EQ(shown.status, 400);
    EXPECT_EQ(shown.header("content-type").rfind("text/html", 0), 0u);
    EXPECT_NE(shown.body.find("Sign-in failed"), std::string::npos) << shown.body;
    EXPECT_NE(shown.body.find("not in progress"), std::string::npos) << shown.body;
  };
  expectFailurePage(post("code=c&state=nothing-pending").get());

  const Json challenged = challenge()["challenge"];
  auto code = startCode(seedFor(challenged));
  waitForBrowser(1);
  for (const std::string form : {"code=c&state=forged", "code=c", "state=", "not a form %zz"}) {
    SCOPED_TRACE(form);
    expectFailurePage(post(form).get());
  }
  EXPECT_EQ(code.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(s.rows<database::MoorPKCECode>(), 0u);

  // Any local page may make a new challenge; the pending sign-in keeps its own nonce.
  const Json replaced = challenge()["challenge"];
  ASSERT_NE(replaced["nonce"], challenged["nonce"]);
  auto page = post("code=c&state=" + challenged["state"].get<std::string>());
  ASSERT_EQ(code.get().status, 200);
  ASSERT_EQ(s.call("POST", "/pkce/token", tokenizedFor(challenged).dump()).status, 200);
  EXPECT_EQ(s.onLoop([&] { return s.server().nonceFor("at-1"); }), challenged["nonce"].get<std::string>());
  EXPECT_EQ(s.onLoop([&] { return s.server().nonceFor("another token"); }), "");
  // The exchanged token is held, not stored, until its user has been checked.
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);

  signedIn(challenged, "u1");
  EXPECT_NE(page.get().body.find("user=u1"), std::string::npos);
}

TEST_F(PKCEHttpTest, TheBrowserWaitIsBounded) {
  s.onLoop([&] {
    s.server().setBrowserWaitLimit(std::chrono::milliseconds(300));
    return 0;
  });
  // A browser that never posts: the authorization fails at the bound.
  const Json challenged = challenge()["challenge"];
  EXPECT_EQ(startCode(seedFor(challenged)).get().status, 500);

  // A sign-in that never ends: the browser's page is answered at the bound, naming nobody.
  const Json next = challenge()["challenge"];
  auto code = startCode(seedFor(next));
  waitForBrowser(2);
  auto page = post("code=c&state=" + next["state"].get<std::string>());
  EXPECT_EQ(code.get().status, 200);
  const HttpResult shown = page.get();
  EXPECT_NE(shown.body.find("did not finish in time"), std::string::npos) << shown.body;
  EXPECT_EQ(shown.body.find("authenticated"), std::string::npos) << shown.body;
}

TEST_F(PKCEHttpTest, SecretsAreAnsweredOnlyToTheServicesOwnClients) {
  const Json tokenized = tokenizedFor(challenge()["challenge"]);
  const HttpResult own = s.call("POST", "/pkce/token", tokenized.dump());
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(body(own)["auth0"]["oAuth"]["token"]["access_token"], "at-1");

  // Any other caller (no key, or a wrong one) sees the same shape with the secrets masked.
  for (const std::vector<std::string>& headers :
       std::vector<std::vector<std::string>>{{}, {std::string(core::kLoopbackKeyHeader) + ": guess"}}) {
    const HttpResult other = testing::httpCall(s.port(), "GET", "/pkce/challenge", headers);
    ASSERT_EQ(other.status, 200) << other.body;
    const Json pkce = body(other);
    EXPECT_EQ(pkce["challenge"]["verifier"], "********");
    EXPECT_EQ(pkce["challenge"]["challenge"].get<std::string>().size(), 43u);  // not a secret
    const Json& token = pkce["auth0"]["oAuth"]["token"];
    for (const char* key : {"access_token", "refresh_token", "id_token"}) EXPECT_EQ(token[key], "********") << key;
    EXPECT_EQ(token["token_type"], "Bearer");
    EXPECT_EQ(other.body.find("at-1"), std::string::npos);
  }
}

TEST_F(PKCEHttpTest, ANewerAuthorizationFailsTheEarlierOne) {
  const Json challenged = challenge()["challenge"];
  auto first = startCode(seedFor(challenged));
  waitForBrowser(1);
  auto second = startCode(seedFor(challenged));
  waitForBrowser(2);
  EXPECT_EQ(first.get().status, 500);

  auto page = post("code=c2&state=" + challenged["state"].get<std::string>());
  const HttpResult done = second.get();
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(body(done)["result"]["code"], "c2");
  signedIn(challenged, "u1");
  EXPECT_EQ(page.get().status, 200);
}

TEST_F(PKCEHttpTest, ABrowserPostWithNothingPendingFails) {
  EXPECT_EQ(s.call("POST", "/pkce/response/code", "code=c&state=s", kForm).status, 400);

  const Json challenged = challenge()["challenge"];
  auto code = startCode(seedFor(challenged));
  waitForBrowser(1);
  auto page = post("code=c&state=" + challenged["state"].get<std::string>());
  EXPECT_EQ(code.get().status, 200);
  // The first post took the pending authorization; a second one finds nothing.
  EXPECT_EQ(s.call("POST", "/pkce/response/code", "code=c&state=" + challenged["state"].get<std::string>(), kForm).status,
            400);
  signedIn(challenged, "u1");
  EXPECT_EQ(page.get().status, 200);
}

TEST_F(PKCEHttpTest, ClearEmptiesRowsSchemesAndTheSharedState) {
  // Nothing stored yet: still 204.
  EXPECT_EQ(s.call("POST", "/pkce/clear").status, 204);

  const Json tokenized = tokenizedFor(challenge()["challenge"]);
  ASSERT_EQ(s.call("POST", "/pkce/token", tokenized.dump()).status, 200);
  EXPECT_EQ(s.loopbackAuthorization(), "Bearer at-1");
  keepAToken(s);
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 1u);

  const HttpResult cleared = s.call("POST", "/pkce/clear");
  EXPECT_EQ(cleared.status, 204);
  EXPECT_EQ(cleared.body, "");
  EXPECT_EQ(s.rows<database::MoorPKCEChallenge>(), 0u);
  EXPECT_EQ(s.rows<database::MoorPKCETokenizer>(), 0u);
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);
  EXPECT_EQ(s.loopbackAuthorization(), "");
  const auto pkce = shared();
  EXPECT_FALSE(pkce->challenge.has_value());
  EXPECT_FALSE(pkce->auth0->oAuth.get().token.has_value());
  EXPECT_EQ(pkce->auth0->domain.get(), s.settings()->auth0->domain.get());  // the settings stay
}

// A sign-out that could not delete the stored sign-in says so: the service would be signed in
// again at its next start. The rest of the sign-out stands, and the next one deletes the rows.
TEST(PKCESignOut, AStoreThatRefusesTheDeletionAnswersItsFailureAndTheNextSignOutDeletesTheRows) {
  kalvex::testing::FailingDisk disk;  // before the store opens, gone after it closes
  PKCEService s(database::WriteLock::Limits{.wait = std::chrono::milliseconds(100)});
  keepAToken(s);
  ASSERT_EQ(s.rows<database::MoorOAuthToken>(), 1u);
  {
    testing::OutsideWriteLock lock(s.storeFile());
    const HttpResult refused = s.call("POST", "/pkce/clear");
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("locked by another program"), std::string::npos) << refused.body;
  }
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 1u);
  EXPECT_EQ(s.loopbackAuthorization(), "");

  disk.refuse(kalvex::testing::FailingDisk::Refusal::kNoSpace);
  const HttpResult full = s.call("POST", "/pkce/clear");
  disk.refuse(kalvex::testing::FailingDisk::Refusal::kNone);
  EXPECT_EQ(full.status, 507);
  EXPECT_NE(full.body.find("The disk is full"), std::string::npos) << full.body;
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 1u);

  EXPECT_EQ(s.call("POST", "/pkce/clear").status, 204);
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);
}

TEST_F(PKCEHttpTest, BadRequestsAnswer500) {
  // A seed without an audience, bodies that are not the records, and a token step while the
  // sign-in state holds no identity-provider settings.
  Json noAudience = seedFor(challenge()["challenge"]);
  noAudience.erase("audience");
  EXPECT_EQ(s.call("POST", "/pkce/code", noAudience.dump()).status, 500);
  EXPECT_EQ(s.call("POST", "/pkce/code", "{\"state\":1}").status, 500);
  EXPECT_EQ(s.call("POST", "/pkce/token", "not json").status, 500);
  EXPECT_TRUE(s.opened().empty());

  s.onLoop([] {
    State::instance().updatePKCE(std::make_shared<core::PKCE>());
    return 0;
  });
  const Json tokenized = {{"grant_type", "authorization_code"},
                          {"client_id", "client-1"},
                          {"code", "c"},
                          {"redirect_uri", "r"},
                          {"code_verifier", "v"}};
  EXPECT_EQ(s.call("POST", "/pkce/token", tokenized.dump()).status, 500);
  EXPECT_TRUE(s.providerRequests().empty());
}

}  // namespace
}  // namespace kalvex::server

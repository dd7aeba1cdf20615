// The whole sign-in and sign-out against a real OpenID Connect provider: oidc-provider from npm
// (tests/server/oidc/provider, installed into the build tree) on 127.0.0.1 with its routes at the
// client's paths, and a scripted browser (cookie jar, the provider's login and consent pages)
// whose last step, the provider page's cross-site form post back to the service, the test sends
// with the Origin header a browser gives it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/api/url_encoding.h"
#include "core/model/returned_user_profile.h"
#include "core/model/users.h"
#include "database/tables/moor_sign_in.h"
#include "server/oidc/node_process.h"
#include "server/users/sign_in_service.h"

namespace kalvex::server {
namespace {

using namespace std::chrono_literals;
using testing::HttpResult;
using testing::NodeProcess;
using testing::SignInService;

const std::filesystem::path kProviderDir = KALVEX_OIDC_PROVIDER_DIR;
constexpr const char* kClient = "kalvex-test";

// The provider's form post as the browser found it on the provider's last page.
struct FormPost {
  std::string origin;  // the page's origin, sent as the post's Origin header
  std::string path;    // the action's path on the service
  Json fields;
};

class OidcSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = testing::findNode();
    if (!node_) GTEST_SKIP() << "node is not installed: the end-to-end sign-in against oidc-provider is skipped";
    ASSERT_TRUE(std::filesystem::exists(kProviderDir / "node_modules" / "oidc-provider"))
        << "the test identity provider was not installed into " << kProviderDir;
    errors_ = kProviderDir / ("errors-" + std::to_string(getpid()) + ".txt");
    provider_ = std::make_unique<NodeProcess>(*node_, kProviderDir / "provider.mjs", std::vector<std::string>{}, errors_);
    const auto port = provider_->readLine(30s);
    ASSERT_TRUE(port && port->rfind("port ", 0) == 0) << "the provider did not start: " << errorsText();
    providerBase_ = "http://127.0.0.1:" + port->substr(5);
    s_ = std::make_unique<SignInService>(providerBase_, kClient);
    provider_->writeLine("redirect " + s_->base() + "/pkce/response/code");
    ASSERT_EQ(provider_->readLine(30s), "ready") << errorsText();
  }
  void TearDown() override {
    if (provider_) provider_->signal(SIGCONT);
    s_.reset();
    provider_.reset();
    std::error_code ec;
    std::filesystem::remove(errors_, ec);
  }

  std::string errorsText() const {
    std::ifstream in(errors_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void setMode(const std::string& mode) {
    provider_->writeLine("mode " + mode);
    ASSERT_EQ(provider_->readLine(10s), "ok");
  }

  std::future<HttpResult> startSignIn() {
    return std::async(std::launch::async, [this] { return s_->call("POST", "/os/sign_in", "", {}, "", 60s); });
  }

  // The browser opens the authorization the service asked for (the n-th) and signs in there as
  // `login`, up to the provider's form post back to the service.
  FormPost browse(size_t opened, const std::string& login) {
    const std::string url = s_->waitForBrowser(opened);
    EXPECT_FALSE(url.empty()) << "the service opened no browser";
    NodeProcess browser(*node_, kProviderDir / "browser.mjs", {url, login}, errors_);
    const auto line = browser.readLine(30s);
    if (!line) throw std::runtime_error("the browser gave no answer: " + errorsText());
    const Json page = parseJson(*line);
    if (page.contains("error")) {
      throw std::runtime_error("the browser failed: " + page["error"].get<std::string>() + "\n" + errorsText());
    }
    const std::string action = page["action"];
    const std::string service = s_->base();
    EXPECT_EQ(action.rfind(service, 0), 0u) << action;
    return {page["origin"], action.substr(service.size()), page["fields"]};
  }

  // The cross-site post of that form, as the browser sends it.
  std::future<HttpResult> post(const FormPost& form) {
    std::string body;
    for (const auto& [name, value] : form.fields.items()) {
      if (!body.empty()) body += '&';
      body += core::encodeComponent(name) + "=" + core::encodeComponent(value.get<std::string>());
    }
    return std::async(std::launch::async, [this, form, body] {
      return testing::httpCall(s_->port(), "POST", form.path,
                               {"Origin: " + form.origin, "Content-Type: application/x-www-form-urlencoded"}, body,
                               60s);
    });
  }

  struct SignIn {
    HttpResult answer, page;
    std::chrono::steady_clock::duration took;  // from the browser's post to the answer
  };
  SignIn signIn(size_t opened, const std::string& login, const std::function<void(FormPost&)>& change = {}) {
    auto signing = startSignIn();
    FormPost form = browse(opened, login);
    if (change) change(form);
    const auto posted = std::chrono::steady_clock::now();
    auto page = post(form);
    SignIn done;
    done.answer = signing.get();
    done.took = std::chrono::steady_clock::now() - posted;
    done.page = page.get();
    return done;
  }

  // Every byte of every file the service wrote in its data directory.
  std::string storedBytes() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_->dataDirectory())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  // Nothing of a refused sign-in is kept as a user.
  void expectNobodySignedIn() {
    EXPECT_TRUE(s_->storedUsers().empty());
    EXPECT_EQ(s_->currentUser(), std::nullopt);
    EXPECT_FALSE(s_->publishedUser());
  }

  std::optional<std::filesystem::path> node_;
  std::filesystem::path errors_;
  std::unique_ptr<NodeProcess> provider_;
  std::string providerBase_;
  std::unique_ptr<SignInService> s_;
};

TEST_F(OidcSignInTest, SignInUserSealedRowsAndSignOut) {
  const SignIn done = signIn(1, "ada");
  ASSERT_EQ(done.answer.status, 200) << done.answer.body << errorsText();
  EXPECT_EQ(*record::fromJson<core::UserProfile>(parseJson(done.answer.body)).id, "g-ada");
  ASSERT_EQ(done.page.status, 200);
  EXPECT_NE(done.page.body.find("/authenticated?os=svc-1&user=g-ada"), std::string::npos) << done.page.body;

  const HttpResult user = s_->call("GET", "/user");
  ASSERT_EQ(user.status, 200) << user.body;
  const auto returned = record::fromJson<core::ReturnedUserProfile>(parseJson(user.body));
  ASSERT_TRUE(returned.user);
  EXPECT_EQ(*returned.user->id, "g-ada");

  // The provider's tokens are stored sealed: none of them, nor the code or the verifier, is
  // anywhere in the store's files in clear.
  auto pkce = s_->sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0 && pkce->auth0->oAuth->token && pkce->challenge);
  const core::OAuthToken token = *pkce->auth0->oAuth->token;
  ASSERT_TRUE(token.refreshToken && token.idToken);
  EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 1u);
  const std::string stored = storedBytes();
  for (const std::string& secret : {token.accessToken.get(), *token.refreshToken, *token.idToken,
                                    pkce->challenge->verifier.get(), pkce->result->code.get()}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << "a secret is stored in clear";
  }

  const HttpResult out = s_->call("POST", "/os/sign_out", "", {}, "", 30s);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_TRUE(record::fromJson<core::Users>(parseJson(out.body)).iterable.empty());
  EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 0u);
  EXPECT_EQ(s_->currentUserSettledAt(std::nullopt), std::nullopt);
  EXPECT_EQ(s_->opened().back(), std::string(SignInService::kWebApp) + "/unauthenticated?os=svc-1&user=g-ada");
}

// The provider's user ids have the form "auth0|<name>": the sign-out's own call that drops the user
// carries the id encoded in its path, and must find the user it names.
TEST_F(OidcSignInTest, SignOutOfAUserWhoseIdHoldsABar) {
  const SignIn done = signIn(1, "auth0|ada");
  ASSERT_EQ(done.answer.status, 200) << done.answer.body << errorsText();
  EXPECT_EQ(*record::fromJson<core::UserProfile>(parseJson(done.answer.body)).id, "g-auth0|ada");

  const HttpResult out = s_->call("POST", "/os/sign_out", "", {}, "", 30s);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_TRUE(record::fromJson<core::Users>(parseJson(out.body)).iterable.empty());
  EXPECT_TRUE(s_->storedUsers().empty());
  EXPECT_EQ(s_->currentUserSettledAt(std::nullopt), std::nullopt);
  EXPECT_EQ(s_->opened().back(), std::string(SignInService::kWebApp) + "/unauthenticated?os=svc-1&user=g-auth0%7Cada");
}

// Each way a sign-in must be refused: the service answers 500, the browser's page says the
// sign-in failed (naming nobody), and nothing of it is kept: no user, no token row.
TEST_F(OidcSignInTest, RefusedSignIns) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"an ID token signed by another key", "badsig"},
      {"an expired ID token", "expired"},
      {"an audience list with another client and no authorized party", "audlist"},
      {"an ID token issued a day in the future", "future"},
      {"an ID token about another subject than the user info", "subdiff"},
  };
  size_t opened = 0;
  for (const auto& [name, mode] : cases) {
    SCOPED_TRACE(name);
    setMode(mode);
    const SignIn done = signIn(++opened, "mallory");
    EXPECT_EQ(done.answer.status, 500) << done.answer.body;
    EXPECT_EQ(done.page.status, 200);
    EXPECT_NE(done.page.body.find("Sign-in failed"), std::string::npos) << done.page.body;
    EXPECT_EQ(done.page.body.find("mallory"), std::string::npos) << done.page.body;
    expectNobodySignedIn();
    EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 0u);
  }
  // A sound sign-in still works afterwards.
  setMode("normal");
  EXPECT_EQ(signIn(++opened, "ada").answer.status, 200);
  EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 1u);
}

// What any local page can send while the user signs in — a new challenge (an image's GET sends no
// Origin), a form post with a made-up state from a sandboxed frame — leaves the sign-in able to
// complete; the made-up post gets the failure page at once.
TEST_F(OidcSignInTest, APendingSignInSurvivesANewChallengeAndAForgedPost) {
  auto signing = startSignIn();
  const FormPost form = browse(1, "ada");
  EXPECT_EQ(s_->call("GET", "/pkce/challenge").status, 200);
  FormPost forged = form;
  forged.origin = "null";
  forged.fields["state"] = "0123abcd";
  forged.fields["code"] = "made-up";
  const HttpResult refused = post(forged).get();
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("Sign-in failed"), std::string::npos) << refused.body;
  EXPECT_EQ(refused.header("content-type").rfind("text/html", 0), 0u);

  auto page = post(form);
  const HttpResult answer = signing.get();
  ASSERT_EQ(answer.status, 200) << answer.body << errorsText();
  EXPECT_NE(page.get().body.find("user=g-ada"), std::string::npos);
}

// The browser's own post refused for its origin (the provider is not the one the settings name)
// ends the sign-in at once with a reason, and the browser gets a page, not JSON.
TEST_F(OidcSignInTest, ARefusedFormPostEndsTheSignInAtOnce) {
  auto signing = startSignIn();
  const FormPost form = browse(1, "ada");
  FormPost elsewhere = form;
  elsewhere.origin = "https://elsewhere.test";
  const HttpResult page = post(elsewhere).get();
  EXPECT_EQ(page.status, 403);
  EXPECT_NE(page.body.find("Sign-in failed"), std::string::npos) << page.body;
  ASSERT_EQ(signing.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(signing.get().status, 500);
  expectNobodySignedIn();
}

// A provider that stops answering (not down: frozen) is given up on at the client's time limit:
// the sign-in fails promptly and its page says so; the sign-out still clears everything.
TEST_F(OidcSignInTest, AFrozenProviderIsAnsweredWithinTheTimeLimit) {
  const auto bound = Auth0InternalServer::kCallTimeLimit + 10s;

  auto signing = startSignIn();
  const FormPost form = browse(1, "ada");
  provider_->signal(SIGSTOP);
  const auto posted = std::chrono::steady_clock::now();
  auto page = post(form);
  const HttpResult answer = signing.get();
  EXPECT_LT(std::chrono::steady_clock::now() - posted, bound);
  EXPECT_EQ(answer.status, 500);
  ASSERT_EQ(page.wait_for(10s), std::future_status::ready);
  EXPECT_NE(page.get().body.find("Sign-in failed"), std::string::npos);
  expectNobodySignedIn();

  provider_->signal(SIGCONT);
  ASSERT_EQ(signIn(2, "ada").answer.status, 200);
  provider_->signal(SIGSTOP);
  const auto started = std::chrono::steady_clock::now();
  const HttpResult out = s_->call("POST", "/os/sign_out", "", {}, "", 60s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 0u);
  EXPECT_EQ(s_->currentUserSettledAt(std::nullopt), std::nullopt);
}

TEST_F(OidcSignInTest, SignOutWithTheProviderDownClearsTheLocalState) {
  ASSERT_EQ(signIn(1, "ada").answer.status, 200);
  provider_->signal(SIGKILL);

  const HttpResult out = s_->call("POST", "/os/sign_out", "", {}, "", 30s);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_TRUE(record::fromJson<core::Users>(parseJson(out.body)).iterable.empty());
  EXPECT_EQ(s_->rows<database::MoorOAuthToken>(), 0u);
  EXPECT_EQ(s_->rows<database::MoorPKCEChallenge>(), 0u);
  EXPECT_EQ(s_->currentUserSettledAt(std::nullopt), std::nullopt);
  auto pkce = s_->sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0);
  EXPECT_FALSE(pkce->auth0->oAuth->token);
  // The sign-in's bearer credential is gone: the user routes that need it refuse.
  const HttpResult select = s_->call("POST", "/users/authenticate/from_token", "{}",
                                     {"Authorization: Bearer anything"});
  EXPECT_EQ(select.status, 401);
}

}  // namespace
}  // namespace kalvex::server

// The loopback resource clients against a local test server that records each request and
// answers canned fixtures: every operation's request as sent and its decoded answer, the status
// policy per operation, the "auth0" scheme, path encoding and body failures.
#include <gtest/gtest.h>

#include <functional>

#include "common/errors.h"
#include "common/record_fixtures.h"
#include "core/api/application_api.h"
#include "core/api/applications_api.h"
#include "core/api/asset_api.h"
#include "core/api/assets_api.h"
#include "core/api/format_api.h"
#include "core/api/loopback_api_client.h"
#include "core/api/metrics_api.h"
#include "core/api/os_api.h"
#include "core/api/pkce_api.h"
#include "core/api/tag_api.h"
#include "core/api/user_api.h"
#include "core/api/users_api.h"
#include "core/api/website_api.h"
#include "core/api/well_known_api.h"
#include "server/http/listener.h"
#include "server/http/router.h"
#include "server/support/loop_thread.h"

namespace kalvex::core {
namespace {

namespace srv = kalvex::server;

// Builds KALVEX_TEST_DATA/core/<typeName>.json and returns its text; "Asset" reads
// core/Asset.json. The same file text serves as a canned answer and as the expected request body,
// so both directions are compared against one source.
std::string fixture(std::string_view typeName) {
  return testing::readTextFile(std::string(KALVEX_TEST_DATA) + "/core/" + std::string(typeName) +
                               ".json");
}

// Decodes the fixture named by the record's kTypeName into that record type. A request body is
// therefore built from the same file that the sent body is later compared with.
template <class R>
R fixtureRecord() {
  return record::fromJson<R>(parseJson(fixture(R::kTypeName)));
}

// Every client of the loopback API, built over one transport.
struct Clients {
  // Every client gets the same transport reference, so an auth scheme set on the transport, or
  // reached through any client, applies to all of them. transport_ is declared before clients_ in
  // the fixture, so the clients are destroyed first and never outlive it.
  explicit Clients(ApiTransport& t)
      : assets(t), asset(t), format(t), website(t), tag(t), metrics(t), wellKnown(t),
        applications(t), application(t), pkce(t), user(t), users(t), os(t) {}
  AssetsApi assets;
  AssetApi asset;
  FormatApi format;
  WebsiteApi website;
  TagApi tag;
  MetricsApi metrics;
  WellKnownApi wellKnown;
  ApplicationsApi applications;
  ApplicationApi application;
  PKCEApi pkce;
  UserApi user;
  UsersApi users;
  OSApi os;
};

// One operation called through its client; gives the result as JSON text ("" for nothing).
using Invoke = std::function<Task<std::string>(Clients&)>;

// A std::string result is returned untouched, so a raw-text answer such as the version is compared
// exactly as sent. Any other result is serialized by the codec and dumped, which gives JSON text
// comparable with a re-dumped fixture.
template <class T>
std::string resultText(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    return dumpJson(LocalApiClient::serialize(value));
  }
}

// The last request as the server saw it; only count accumulates across requests, so a test can
// prove that nothing reached the server. authorizationHeaders counts header fields, which tells
// one Authorization header apart from none or a duplicate.
struct Seen {
  int count = 0;
  std::string method, target, body, contentType, accept, authorization;
  int authorizationHeaders = 0;
};

class ResourceApiTest : public ::testing::Test {
 protected:
  // The four patterns cover targets of one to four segments, which spans every target used here
  // (for example /users/abc/disconnect has three). Each handler records the request, then answers
  // with whatever status_ and answer_ hold at that moment.
  ResourceApiTest() {
    for (std::string_view route : {"/<a>", "/<a>/<b>", "/<a>/<b>/<c>", "/<a>/<b>/<c>/<d>"}) {
      router_.add("ALL", route, [this](srv::Request& r) -> srv::Task<srv::Result> {
        record(r);
        co_return srv::Response::text(status_, answer_, "application/json");
      });
    }
    // The listener is created and started on the loop thread and bound to port 0, so a free port
    // is chosen; that port then builds the transport's base URL.
    listener_ = loop_.call([this] {
      auto l = std::make_unique<srv::Listener>(loop_.executor(), "127.0.0.1", 0, router_.handler());
      l->start();
      return l;
    });
    transport_ = std::make_unique<LoopbackApiClient>(loopbackBaseUrl(listener_->port()));
    clients_ = std::make_unique<Clients>(*transport_);
  }
  // The listener is released on the loop thread that created it; the lambda returns 0 only because
  // call hands back the lambda's result.
  ~ResourceApiTest() override {
    loop_.call([this] {
      listener_.reset();
      return 0;
    });
  }

  // Runs inside the handler on the loop thread. Every field except count is overwritten, so seen_
  // describes only the most recent request.
  void record(srv::Request& r) {
    ++seen_.count;
    seen_.method = r.method();
    seen_.target = std::string(r.message().target());
    seen_.body = r.body();
    seen_.contentType = r.header("Content-Type");
    seen_.accept = r.header("Accept");
    seen_.authorization = r.header("Authorization");
    seen_.authorizationHeaders =
        static_cast<int>(r.message().count(boost::beast::http::field::authorization));
  }

  // Answers the next requests with this status and body.
  void answer(int status, std::string body) {
    // Written on the loop thread, where the handler reads status_ and answer_, so a request never
    // sees a mixed status and body. call returns the lambda's result, so the by-reference capture
    // of body is used before answer returns.
    loop_.call([&] {
      status_ = status;
      answer_ = std::move(body);
      return 0;
    });
  }

  // Creates the operation's task and runs it on the loop to completion; any failure escapes as the
  // thrown exception.
  std::string call(const Invoke& invoke) { return loop_.run(invoke(*clients_)); }

  // The failure of a call as (code, message); (-1, what) for failures other than ApiError.
  std::pair<int, std::string> failure(const Invoke& invoke) {
    try {
      call(invoke);
    } catch (const ApiError& e) {
      return {e.code(), e.message()};
    } catch (const std::exception& e) {
      return {-1, e.what()};
    }
    return {0, "no failure"};
  }

  // Copies seen_ on the loop thread, so the test thread gets a consistent snapshot of the last
  // request.
  Seen seen() {
    return loop_.call([this] { return seen_; });
  }

  srv::testing::LoopThread loop_;
  srv::Router router_;
  std::unique_ptr<srv::Listener> listener_;
  std::unique_ptr<LoopbackApiClient> transport_;
  std::unique_ptr<Clients> clients_;
  // Until answer() is called, requests get 200 with an empty body.
  int status_ = 200;
  std::string answer_;
  Seen seen_;
};

// Each operation as sent and as decoded. The bodies sent and the answers are the record
// fixtures; a decoded answer must write back as the fixture did.
TEST_F(ResourceApiTest, EveryOperationSendsItsRequestAndDecodesItsAnswer) {
  // One row per operation: how to call it, the request it must produce, and which fixtures act as
  // the body and the answer.
  struct Case {
    std::string_view name;
    Invoke invoke;
    std::string_view method, target;
    std::string_view bodyType;    // fixture sent as the body, "" for none
    std::string_view answerType;  // fixture answered, "" for a 204 without body
  };
  // Path parameters appear as single segments, for example "a-1" becomes /asset/a-1. clearPKCE and
  // clearUser have no answer type, so they are served 204.
  const Case cases[] = {
      {"assetsSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.assets.assetsSnapshot()); },
       "GET", "/assets", "", "Assets"},
      {"assetsCreateNewAsset",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.assets.assetsCreateNewAsset(fixtureRecord<Seed>()));
       },
       "POST", "/assets/create", "Seed", "Asset"},
      {"assetSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.asset.assetSnapshot("a-1")); },
       "GET", "/asset/a-1", "", "Asset"},
      {"assetUpdate",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.asset.assetUpdate(fixtureRecord<Asset>()));
       },
       "POST", "/asset/update", "Asset", "Asset"},
      {"assetReclassify",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.asset.assetReclassify(fixtureRecord<AssetReclassification>()));
       },
       "POST", "/asset/reclassify", "AssetReclassification", "Asset"},
      {"formatSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.format.formatSnapshot("f-1")); },
       "GET", "/format/f-1", "", "Format"},
      {"formatReclassify",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.format.formatReclassify(fixtureRecord<FormatReclassification>()));
       },
       "POST", "/format/reclassify", "FormatReclassification", "Format"},
      {"websitesSpecificWebsiteSnapshot",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.website.websitesSpecificWebsiteSnapshot("w-1"));
       },
       "GET", "/website/w-1", "", "Website"},
      {"tagsSpecificTagSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.tag.tagsSpecificTagSnapshot("t-1")); },
       "GET", "/tag/t-1", "", "Tag"},
      {"metricsFormatsOrdered",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.metrics.metricsFormatsOrdered()); },
       "GET", "/metrics/formats/ordered", "", "OrderedMetrics"},
      {"applicationsSnapshot",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.applications.applicationsSnapshot("app-1"));
       },
       "GET", "/applications/app-1", "", "Application"},
      {"applicationsRegister",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.applications.applicationsRegister(fixtureRecord<Application>()));
       },
       "POST", "/applications/register", "Application", "Application"},
      {"applicationUpdate",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.application.applicationUpdate(fixtureRecord<Application>()));
       },
       "POST", "/application/update", "Application", "Application"},
      {"getChallenge",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.pkce.getChallenge()); },
       "GET", "/pkce/challenge", "", "PKCE"},
      {"generateCode",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.pkce.generateCode(fixtureRecord<SeededPKCE>()));
       },
       "POST", "/pkce/code", "SeededPKCE", "PKCE"},
      {"generateToken",
       [](Clients& c) -> Task<std::string> {
         co_return resultText(co_await c.pkce.generateToken(fixtureRecord<TokenizedPKCE>()));
       },
       "POST", "/pkce/token", "TokenizedPKCE", "PKCE"},
      {"clearPKCE",
       [](Clients& c) -> Task<std::string> {
         co_await c.pkce.clearPKCE();
         co_return "";
       },
       "POST", "/pkce/clear", "", ""},
      {"userSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.user.userSnapshot()); },
       "GET", "/user", "", "ReturnedUserProfile"},
      {"clearUser",
       [](Clients& c) -> Task<std::string> {
         co_await c.user.clearUser();
         co_return "";
       },
       "POST", "/user/clear", "", ""},
      {"usersSnapshot",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.users.usersSnapshot()); },
       "GET", "/users", "", "Users"},
      {"usersDisconnectUser",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.users.usersDisconnectUser("abc")); },
       "POST", "/users/abc/disconnect", "", "Users"},
      {"signIntoOS",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.os.signIntoOS()); },
       "POST", "/os/sign_in", "", "UserProfile"},
      {"signOutOfOS",
       [](Clients& c) -> Task<std::string> { co_return resultText(co_await c.os.signOutOfOS()); },
       "POST", "/os/sign_out", "", "Users"},
  };
  // Rows without an answer type are served 204 with an empty body and must return "". All other
  // rows are served 200 with the fixture text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::string answered = c.answerType.empty() ? "" : fixture(c.answerType);
    answer(c.answerType.empty() ? 204 : 200, answered);
    const std::string result = call(c.invoke);
    // The expected result is the fixture parsed and re-dumped, not its raw text, so whitespace and
    // layout in the file cannot cause a mismatch.
    EXPECT_EQ(result, c.answerType.empty() ? "" : dumpJson(parseJson(answered)));
    Seen s = seen();
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.accept, "application/json");
    // No auth scheme is set in this test, so no operation may send an Authorization header.
    EXPECT_EQ(s.authorizationHeaders, 0);
    // Operations without a body, including POSTs such as clearPKCE and signIntoOS, must send
    // neither a body nor a Content-Type.
    if (c.bodyType.empty()) {
      EXPECT_EQ(s.body, "");
      EXPECT_EQ(s.contentType, "");
    } else {
      EXPECT_EQ(s.body, dumpJson(parseJson(fixture(c.bodyType))));
      EXPECT_EQ(s.contentType, "application/json");
    }
  }
}

// The version answer is not JSON-decoded. "\"quoted\"" comes back with its quotes, and an empty
// body comes back empty.
TEST_F(ResourceApiTest, VersionIsTheBodyTextAsSent) {
  for (std::string version : {"1.2.3-beta+7", "\"quoted\"", ""}) {
    answer(200, version);
    EXPECT_EQ(call([](Clients& c) { return c.wellKnown.getWellKnownVersion(); }), version);
    EXPECT_EQ(seen().target, "/.well-known/version");
  }
}

// The status policy and decoding, per operation kind.
TEST_F(ResourceApiTest, StatusPolicyAndDecodingTable) {
  // Each reader returns its result as JSON text, so the table can report a decoding failure
  // separately from a status failure.
  const Invoke readAsset = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.asset.assetSnapshot("gone"));
  };
  const Invoke readTag = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.tag.tagsSpecificTagSnapshot("gone"));
  };
  const Invoke readWebsite = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.website.websitesSpecificWebsiteSnapshot("gone"));
  };
  const Invoke readFormat = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.format.formatSnapshot("gone"));
  };
  const Invoke users = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.users.usersSnapshot());
  };
  const Invoke metrics = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.metrics.metricsFormatsOrdered());
  };
  const Invoke clearPkce = [](Clients& c) -> Task<std::string> {
    co_await c.pkce.clearPKCE();
    co_return "";
  };
  const Invoke clearUser = [](Clients& c) -> Task<std::string> {
    co_await c.user.clearUser();
    co_return "";
  };
  const std::string serverError = R"({"error":"Internal Server Error"})";
  // invoke is a reference, which is valid because the named lambdas above outlive the table.
  struct Case {
    std::string_view name;
    const Invoke& invoke;
    int status;
    std::string body;
    int code;  // 0: success; -1: a failure other than ApiError (message not compared)
    std::string message;
  };
  // A 410 passes the body through unchanged as the ApiError message, quotes included. An
  // unexpected status, such as 204 or 201 on a read or 200 on a clear, becomes code 500 with
  // "Invalid response code N returned from API". A body that cannot be decoded is not an ApiError.
  const Case cases[] = {
      {"asset 410", readAsset, 410, "\"Asset was not found.\"", 410, "\"Asset was not found.\""},
      {"tag 410", readTag, 410, "\"Tag was not found.\"", 410, "\"Tag was not found.\""},
      {"website 410", readWebsite, 410, "\"Website was not found.\"", 410, "\"Website was not found.\""},
      {"format 410", readFormat, 410, "\"gone\"", 410, "\"gone\""},
      {"asset 204", readAsset, 204, "", 500, "Invalid response code 204 returned from API"},
      {"asset 201", readAsset, 201, fixture("Asset"), 500, "Invalid response code 201 returned from API"},
      {"users 204", users, 204, "", 500, "Invalid response code 204 returned from API"},
      {"users 500", users, 500, serverError, 500, serverError},
      {"clear 204", clearPkce, 204, "", 0, ""},
      {"clear 200", clearPkce, 200, "{}", 500, "Invalid response code 200 returned from API"},
      {"clear user 200", clearUser, 200, "{}", 500, "Invalid response code 200 returned from API"},
      {"metrics null", metrics, 200, "null", -1, ""},
      {"metrics empty", metrics, 200, "", -1, ""},
      {"metrics not JSON", metrics, 200, "{", -1, ""},
      {"metrics wrong shape", metrics, 200, R"({"ordered":"py"})", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    answer(c.status, c.body);
    auto [code, message] = failure(c.invoke);
    EXPECT_EQ(code, c.code) << message;
    // Messages are compared only for ApiError rows; rows expecting success (0) or another failure
    // (-1) check the code alone.
    if (c.code > 0) {
      EXPECT_EQ(message, c.message);
    }
  }
  // A null body is a type failure, not an absent result.
  answer(200, "null");
  // The -1 row for "null" shows only that some non-ApiError failure occurs; this names its exact
  // type.
  EXPECT_THROW(call(metrics), TypeError);
}

TEST_F(ResourceApiTest, Auth0SchemeOnTheSharedTransport) {
  const Invoke select = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.user.selectUser(fixtureRecord<Auth0User>()));
  };
  const Invoke fromToken = [](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.users.authenticateFromOauthToken(fixtureRecord<OAuthToken>()));
  };
  // Both operations decode a UserProfile answer, so one canned body serves the whole test.
  answer(200, fixture("UserProfile"));
  // Before any token exchange: nothing is sent.
  EXPECT_EQ(failure(select), std::make_pair(-1, std::string("Authentication undefined: auth0")));
  // count stays 0, so a missing scheme fails the call before any request is sent.
  EXPECT_EQ(failure(fromToken), std::make_pair(-1, std::string("Authentication undefined: auth0")));
  EXPECT_EQ(seen().count, 0);

  // Stored the way the PKCE server does it, through its client's delegate; every client sees it.
  clients_->pkce.delegate().transport().setAuthScheme("auth0", AuthScheme::bearer("access-1"));
  // Each call must carry exactly one header, "Bearer access-1", plus a JSON Content-Type because
  // both operations send a record body.
  for (const Invoke* invoke : {&select, &fromToken}) {
    call(*invoke);
    Seen s = seen();
    EXPECT_EQ(s.authorizationHeaders, 1);
    EXPECT_EQ(s.authorization, "Bearer access-1");
    EXPECT_EQ(s.contentType, "application/json");
  }
  // The loop ran fromToken last, so the final target is its target.
  EXPECT_EQ(seen().target, "/users/authenticate/from_token");

  // Cleared sign-in: sent without the header.
  transport_->setAuthScheme("auth0", AuthScheme::bearer(std::nullopt));
  call(select);
  EXPECT_EQ(seen().target, "/user/select");
  EXPECT_EQ(seen().authorizationHeaders, 0);
}

// "/", " " and "?" are percent-encoded, so "a/b c?d" becomes a%2Fb%20c%3Fd, stays one segment, and
// the trailing /disconnect stays intact.
TEST_F(ResourceApiTest, PathValuesStayOneSegment) {
  answer(200, fixture("Users"));
  call([](Clients& c) -> Task<std::string> {
    co_return resultText(co_await c.users.usersDisconnectUser("a/b c?d"));
  });
  EXPECT_EQ(seen().target, "/users/a%2Fb%20c%3Fd/disconnect");
  answer(200, fixture("Asset"));
  // Dots are encoded too: ".." becomes %2E%2E, so it cannot read as a parent-directory segment.
  call([](Clients& c) -> Task<std::string> { co_return resultText(co_await c.asset.assetSnapshot("..")); });
  EXPECT_EQ(seen().target, "/asset/%2E%2E");
}

TEST_F(ResourceApiTest, BodyThatCannotBeWrittenFailsTheCallAndSendsNothing) {
  // A seed without its required type cannot be serialized; the failure comes through the call.
  Task<Asset> pending = clients_->assets.assetsCreateNewAsset(Seed{});
  // Creating the task does not throw; the FieldNotSetError surfaces only when the task runs. The
  // count of 0 shows no request was made.
  EXPECT_THROW(loop_.run(std::move(pending)), FieldNotSetError);
  EXPECT_EQ(seen().count, 0);
}

}  // namespace
}  // namespace kalvex::core

// The current-user routes and their websocket over a real store and runtime.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "server/support/outside_write_lock.h"
#include "server/support/store_failure_answers.h"
#include "server/user/user_service.h"
#include "support/failing_disk.h"

namespace kalvex::server {
namespace {

using testing::UserService;
using ClientSocket = beast::websocket::stream<tcp::socket>;

// Each test gets its own UserService and a separate io_context that drives only the client
// websockets made by connect, run on the test thread in bursts by read.
class UserRoutes : public ::testing::Test {
 protected:
  Json json(const testing::HttpResult& answer) { return parseJson(answer.body); }

  // The token "tok" is sent by default; tests pass other header lists to probe the token check.
  testing::HttpResult select(const std::string& globalId, std::vector<std::string> headers = {"Authorization: Bearer tok"}) {
    return service.call("POST", "/user/select", Json{{"user_metadata", {{"global_id", globalId}}}}.dump(),
                        std::move(headers));
  }

  // Connects and handshakes blocking on the test thread; later reads on the socket progress only
  // while read runs io.
  std::unique_ptr<ClientSocket> connect() {
    auto ws = std::make_unique<ClientSocket>(io);
    ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(service.port())));
    ws->handshake("localhost:" + std::to_string(service.port()), "/user/stream");
    return ws;
  }

  // The next message, or none when nothing (or a close) arrives within the time.
  std::optional<std::string> read(ClientSocket& ws, std::chrono::milliseconds within = std::chrono::seconds(5)) {
    beast::flat_buffer buffer;
    std::optional<std::string> text;
    bool done = false;
    // An empty text message gives "" and an error or close gives std::nullopt; the tests use "" to
    // mean no user.
    ws.async_read(buffer, [&](boost::system::error_code ec, size_t) {
      done = true;
      if (!ec) text = beast::buffers_to_string(buffer.data());
    });
    io.restart();
    io.run_for(within);
    // On timeout the pending read is cancelled and io is run until its handler has run, since the
    // handler refers to this frame's buffer and flags.
    if (!done) {
      ws.next_layer().cancel();
      io.restart();
      io.run();
    }
    return text;
  }

  // The next profile sent, skipping the empty messages of "no user" on the way.
  Json nextProfile(ClientSocket& ws) {
    // At most five messages, each waited for up to 5 s; the first non-empty one is parsed as the
    // profile.
    for (int i = 0; i < 5; ++i) {
      const auto text = read(ws);
      if (!text) break;
      if (!text->empty()) return parseJson(*text);
    }
    ADD_FAILURE() << "no profile arrived";
    return Json();
  }

  UserService service;
  asio::io_context io;
};

TEST_F(UserRoutes, SnapshotAnswersTheCurrentUserAndPublishesItWithoutOneAnswersNoUser) {
  const core::UserProfile earlier{.id = "earlier", .aesthetics = core::Aesthetics{}};
  // State is seeded with another profile first, so the checks below show whether GET /user
  // published over it.
  service.publishUser(earlier);
  auto none = service.call("GET", "/user");
  EXPECT_EQ(none.status, 200);
  // No current user is answered as an empty object with 200, not as an error.
  EXPECT_EQ(json(none), Json::object());
  EXPECT_EQ(*service.publishedUser()->id, "earlier");

  service.storeUser("g1");
  service.setCurrentUser("g1");
  auto one = service.call("GET", "/user");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(json(one)["user"]["id"], "g1");
  EXPECT_EQ(json(one)["user"]["name"], "Name of g1");
  // A successful snapshot also publishes the user it answered.
  EXPECT_EQ(*service.publishedUser()->id, "g1");

  // The current-user row outlives the record it names: still no user, and State is left alone.
  service.deleteUser("g1");
  // Re-seeded so the check shows that the stale row publishes nothing.
  service.publishUser(earlier);
  auto gone = service.call("GET", "/user");
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(json(gone), Json::object());
  EXPECT_EQ(*service.publishedUser()->id, "earlier");
}

TEST_F(UserRoutes, UpdateChangesTheStoredProfileButNotItsNameAndRefusesUnknownUsers) {
  service.storeUser("g1");
  service.setCurrentUser("g1");
  Json profile = json(service.call("GET", "/user"))["user"];
  profile["email"] = "new@example.com";
  // The name sent is ignored: the answer keeps the stored "Name of g1" while the email changes.
  profile["name"] = "Somebody Else";
  auto updated = service.call("POST", "/user/update", profile.dump());
  EXPECT_EQ(updated.status, 200);
  EXPECT_EQ(json(updated)["email"], "new@example.com");
  EXPECT_EQ(json(updated)["name"], "Name of g1");
  EXPECT_EQ(*service.publishedUser()->email, "new@example.com");
  EXPECT_EQ(json(service.call("GET", "/user"))["user"]["email"], "new@example.com");

  Json unknown = profile;
  unknown["id"] = "nobody";
  // An id without a record, truncated JSON and a body without an id all get the same 500 body with
  // no detail.
  for (const std::string& body : {unknown.dump(), std::string("{\"id\": 1"), Json{{"email", "x"}}.dump()}) {
    auto refused = service.call("POST", "/user/update", body);
    EXPECT_EQ(refused.status, 500) << body;
    EXPECT_EQ(json(refused), (Json{{"error", "Internal Server Error"}})) << body;
  }
}

TEST_F(UserRoutes, SelectOnlyForTheBearerTokenOfTheSignInInProgress) {
  service.storeUser("g1");
  service.storeUser("g2");
  service.setCurrentUser("g1");
  struct Case {
    const char* what;
    std::optional<std::string> held;  // none: no sign-in state at all; "": a state without a token
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"before any sign-in state", std::nullopt, {"Authorization: Bearer tok"}},
      {"no token exchanged yet or cleared", "", {"Authorization: Bearer "}},
      {"no header", "tok", {}},
      {"another token", "tok", {"Authorization: Bearer other"}},
      {"a prefix of the token", "tok", {"Authorization: Bearer to"}},
      {"the token without the scheme", "tok", {"Authorization: tok"}},
  };
  for (const auto& c : cases) {
    // A held value puts that token in the sign-in state, "" a state with an empty token; none
    // clears the PKCE state, on the service's loop thread.
    if (c.held) {
      service.signInWithToken(*c.held);
    } else {
      service.loop().call([] {
        State::instance().updatePKCE(nullptr);
        return 0;
      });
    }
    // Every case must answer 401 with an empty body and leave g1 current.
    auto refused = select("g2", c.headers);
    EXPECT_EQ(refused.status, 401) << c.what;
    EXPECT_EQ(refused.body, "") << c.what;
    EXPECT_EQ(service.currentUser(), "g1") << c.what;
  }

  // Only the exact token after "Bearer " selects.
  service.signInWithToken("tok");
  auto selected = select("g2");
  EXPECT_EQ(selected.status, 200);
  EXPECT_EQ(json(selected)["id"], "g2");
  EXPECT_EQ(service.currentUser(), "g2");
}

TEST_F(UserRoutes, SelectFailuresAnswer500AndASelectionWithoutARecordStaysMade) {
  service.signInWithToken("tok");
  service.storeUser("g1");
  service.setCurrentUser("g1");
  // Missing metadata, a body that is not JSON and an empty global id each leave g1 current.
  for (const std::string& body : {Json{{"name", "no metadata"}}.dump(), std::string("not json"),
                                  Json{{"user_metadata", {{"global_id", ""}}}}.dump()}) {
    auto refused = service.call("POST", "/user/select", body, {"Authorization: Bearer tok"});
    EXPECT_EQ(refused.status, 500) << body;
    EXPECT_EQ(service.currentUser(), "g1") << body;
  }
  // An id without a stored record: the route answers 500, yet the current user reads "ghost"
  // afterwards.
  auto ghost = select("ghost");
  EXPECT_EQ(ghost.status, 500);
  EXPECT_EQ(service.currentUser(), "ghost");
}

TEST_F(UserRoutes, ClearOnlyOnceTheCurrentUsersRecordIsGone) {
  EXPECT_EQ(service.call("POST", "/user/clear").status, 500);  // no current user at all

  service.storeUser("g1");
  service.setCurrentUser("g1");
  // While the record exists, clear refuses with 500 and keeps the user.
  EXPECT_EQ(service.call("POST", "/user/clear").status, 500);
  EXPECT_EQ(service.currentUser(), "g1");

  service.deleteUser("g1");  // as a disconnect does first
  auto cleared = service.call("POST", "/user/clear");
  EXPECT_EQ(cleared.status, 204);
  EXPECT_EQ(cleared.body, "");
  EXPECT_EQ(service.currentUser(), std::nullopt);
}

TEST_F(UserRoutes, StreamFollowsSelectionUpdateAndClearAndASecondSocketClosesTheFirst) {
  service.signInWithToken("tok");
  service.storeUser("g1");
  service.storeUser("g2");
  auto first = connect();
  // Nobody is current, so the socket's first message is the empty one.
  EXPECT_EQ(read(*first), "");  // nobody is current yet

  ASSERT_EQ(select("g1").status, 200);
  EXPECT_EQ(nextProfile(*first)["id"], "g1");
  Json profile = json(service.call("GET", "/user"))["user"];
  profile["username"] = "renamed";
  ASSERT_EQ(service.call("POST", "/user/update", profile.dump()).status, 200);
  const Json updated = nextProfile(*first);
  EXPECT_EQ(updated["id"], "g1");
  EXPECT_EQ(updated["username"], "renamed");

  // A disconnect: the record goes, then the clear sends "no user", and so does the watch.
  service.deleteUser("g1");
  ASSERT_EQ(service.call("POST", "/user/clear").status, 204);
  // read gives "" only for an empty message, never for a timeout, so these two lines demand two
  // separate messages.
  EXPECT_EQ(read(*first), "");
  EXPECT_EQ(read(*first), "");

  // A later socket while nobody is current gets one "no user"; the first one is closed.
  auto second = connect();
  EXPECT_EQ(read(*second), "");
  // std::nullopt here means the first socket's read ended, the second socket having closed it.
  EXPECT_EQ(read(*first), std::nullopt);
  ASSERT_EQ(select("g2").status, 200);
  EXPECT_EQ(nextProfile(*second)["id"], "g2");
  // The second client goes away before the calls below, which must still succeed.
  second->close(beast::websocket::close_code::normal);

  // A closed client does not stop the server.
  profile["id"] = "g2";
  EXPECT_EQ(service.call("POST", "/user/update", profile.dump()).status, 200);
  EXPECT_EQ(service.call("GET", "/user").status, 200);
}

TEST_F(UserRoutes, FirstSocketGetsTheCurrentUserWhenTheHostBridgeFollowedFirst) {
  service.storeUser("g1");
  service.setCurrentUser("g1");
  service.followLikeTheHostBridge();
  service.call("GET", "/user");  // lets the bridge's watch report before the socket comes
  auto ws = connect();
  // nextProfile skips any empty message, so the profile may follow a "no user" one.
  EXPECT_EQ(nextProfile(*ws)["id"], "g1");
  ws->close(beast::websocket::close_code::normal);
}

// The writes of the current-user routes meet another program's lock or a full disk: each answers
// what the store said, with its status and message, and nothing of it is stored.
TEST(UserStoreFailures, ABusyStoreOrAFullDiskIsAnsweredAsTheStoreGaveItAndNothingIsStored) {
  using namespace std::chrono_literals;
  kalvex::testing::FailingDisk disk;  // before the store opens, gone after it closes
  // A 100 ms wait for the outside lock keeps each busy answer quick for all three routes.
  UserService service(database::WriteLock::Limits{.wait = 100ms});
  service.signInWithToken("tok");
  service.storeUser("g1");
  service.storeUser("g2");
  service.setCurrentUser("g1");
  Json profile = parseJson(service.call("GET", "/user").body)["user"];
  profile["email"] = "new@example.com";
  service.setCurrentUser("gone");  // a current user without a record: clearing it writes
  const std::vector<testing::RouteCall> routes = {
      {"update", "POST", "/user/update", profile.dump()},
      {"clear", "POST", "/user/clear", ""},
      {"select", "POST", "/user/select", Json{{"user_metadata", {{"global_id", "g2"}}}}.dump()},
  };
  // Both tables, read by a separate connection before and after the failures, must be equal,
  // showing nothing was written.
  const auto stored = [&] { return testing::storedRows(service.storeFile(), {"moor_users", "moor_current_users"}); };
  const auto call = [&](const testing::RouteCall& route) {
    return service.call(route.method, route.target, route.body, {"Authorization: Bearer tok"});
  };
  const std::string before = stored();
  {
    // The lock lives only in this block; its destructor rolls back and frees the store before the
    // disk refusals start.
    testing::OutsideWriteLock lock(service.storeFile());
    // Each busy body, cut before "(waited", must equal the answer's start exactly.
    testing::expectEveryRouteAnswers(routes, call, 503, testing::kBusyAnswerStart, testing::withoutWait);
  }
  // No-space and quota refusals must both give 507 with the same disk-full body; the refusal is
  // lifted after each round.
  for (const auto refusal : {kalvex::testing::FailingDisk::Refusal::kNoSpace, kalvex::testing::FailingDisk::Refusal::kQuota}) {
    disk.refuse(refusal);
    testing::expectEveryRouteAnswers(routes, call, 507, testing::kDiskFullAnswer);
    disk.refuse(kalvex::testing::FailingDisk::Refusal::kNone);
  }
  EXPECT_EQ(stored(), before);
  // Once the store is free every route must succeed, so the failures above came from the lock and
  // the disk.
  for (const auto& route : routes) {
    const auto answered = call(route);
    EXPECT_LT(answered.status, 300) << route.name << " once free: " << answered.body;
  }
}

}  // namespace
}  // namespace kalvex::server

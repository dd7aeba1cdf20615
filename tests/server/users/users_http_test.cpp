// The users routes end to end: real runtime and store, the user and PKCE servers answering the
// loopback calls, and a fake identity provider on 127.0.0.1 that signs its ID tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/model/users.h"
#include "database/tables/moor_sign_in.h"
#include "server/users/id_token.h"
#include "server/users/sign_in_service.h"
#include "server/users/signing_key.h"

namespace kalvex::server {
namespace {

using testing::SignInService;

// Parses a response body as core::Users and collects each user's id in the order the body lists
// them, so tests can check the route's ordering as well as its contents.
std::vector<std::string> idsOf(const std::string& body) {
  std::vector<std::string> ids;
  for (const auto& u : record::fromJson<core::Users>(parseJson(body)).iterable) ids.push_back(*u.id);
  return ids;
}

// Each test gets its own SignInService, so stored users, the current user, publications and the
// provider's recorded requests all start empty.
class UsersHttpTest : public ::testing::Test {
 protected:
  SignInService s;
};

TEST_F(UsersHttpTest, ListsStoredUsersNewestFirst) {
  auto r = s.call("GET", "/users");
  ASSERT_EQ(r.status, 200) << r.body;
  // An empty store still answers 200 with an empty list rather than failing.
  EXPECT_TRUE(idsOf(r.body).empty());
  for (const char* id : {"A", "B", "C"}) s.storeUser(id);
  r = s.call("GET", "/users");
  ASSERT_EQ(r.status, 200) << r.body;
  // Users stored A, B, C come back C, B, A, so the newest stored user is listed first.
  EXPECT_EQ(idsOf(r.body), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(UsersHttpTest, AuthenticationOfANewUserCreatesSelectsAndPublishesIt) {
  // The token exchange has to come first; without it the authenticate route answers 401, as
  // OnlyTheHolderOfTheSignInsAccessTokenMayAuthenticate shows.
  s.exchangeToken();
  auto r = s.authenticate(s.tokenAnswer);
  ASSERT_EQ(r.status, 200) << r.body;
  // The profile's id is the metadata's global_id "g-1", not the provider's user id "auth0|u1"
  // checked below.
  EXPECT_EQ(*record::fromJson<core::UserProfile>(parseJson(r.body)).id, "g-1");
  EXPECT_EQ(s.storedUsers(), std::vector<std::string>{"g-1"});
  EXPECT_EQ(s.currentUser(), "g-1");

  // The shared sign-in state holds the provider's user with the token's metadata, published
  // before the selected profile.
  auto pkce = s.sharedPKCE();
  ASSERT_TRUE(pkce && pkce->auth0 && pkce->auth0->user && pkce->auth0->user->userMetadata);
  EXPECT_EQ(*pkce->auth0->user->userId, "auth0|u1");
  EXPECT_EQ(*pkce->auth0->user->userMetadata->globalId, "g-1");
  EXPECT_EQ(pkce->auth0->user->userMetadata->cloudKey, "ck-g-1");
  ASSERT_TRUE(s.publishedUser());
  EXPECT_EQ(*s.publishedUser()->id, "g-1");
  const auto order = s.publications();
  // Other publications may come earlier, so only the last two are compared, and the size check
  // keeps `order.end() - 2` inside the vector.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()), (std::vector<std::string>{"pkce", "user"}));

  // The keys came from the provider's published key set, the user from its user info.
  const auto targets = s.providerTargets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/.well-known/jwks.json"), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/userinfo"), targets.end());
}

TEST_F(UsersHttpTest, AuthenticationOfAStoredUserCreatesNoRow) {
  s.storeUser("g-1");
  s.storeUser("other");
  s.exchangeToken();
  auto r = s.authenticate(s.tokenAnswer);
  ASSERT_EQ(r.status, 200) << r.body;
  // "other" was stored after "g-1" and stays first, so signing in as "g-1" added no new row ahead
  // of it.
  EXPECT_EQ(s.storedUsers(), (std::vector<std::string>{"other", "g-1"}));
  EXPECT_EQ(s.currentUser(), "g-1");
}

// Tokens that must not sign anybody in: nothing is created or selected.
TEST_F(UsersHttpTest, RefusedTokensChangeNothing) {
  // Static, so the capture-less lambdas below can use it; because it shares the provider key's
  // name, only the signature check can refuse its tokens.
  static const testing::SigningKey strangerKey("key-1");  // same key name, other key
  struct Case {
    const char* name;
    std::function<Json(SignInService&)> token;
  };
  const std::vector<Case> cases{
      {"signed by another key",
       [](SignInService& s) {
         Json t = s.tokenAnswer;
         t["id_token"] = strangerKey.sign(s.idClaims("g-1"));
         return t;
       }},
      {"unsigned (alg none)",
       [](SignInService& s) {
         const std::string signedToken = SignInService::providerKey().sign(s.idClaims("g-1"));
         Json t = s.tokenAnswer;
         t["id_token"] = testing::encodeBase64Url(R"({"alg":"none"})") +
                         signedToken.substr(signedToken.find('.'), signedToken.rfind('.') - signedToken.find('.')) + ".";
         return t;
       }},
      {"claims altered after signing",
       [](SignInService& s) {
         const std::string original = SignInService::providerKey().sign(s.idClaims("g-1"));
         const std::string forged = SignInService::providerKey().sign(s.idClaims("g-2"));
         // The token keeps the original header and signature but carries the payload of a second
         // token signed by the same key for "g-2", so the signature no longer covers the payload.
         const size_t a = original.find('.'), b = original.rfind('.');
         Json t = s.tokenAnswer;
         t["id_token"] = original.substr(0, a) + forged.substr(forged.find('.'), forged.rfind('.') - forged.find('.')) +
                         original.substr(b);
         return t;
       }},
      {"another issuer",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c["iss"] = "https://elsewhere.test/";
         return s.answerWith(c);
       }},
      {"another audience",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c["aud"] = "client-2";
         return s.answerWith(c);
       }},
      {"expired",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         // exp is ten seconds before iat, so the token was never valid.
         c["exp"] = c["iat"].get<int64_t>() - 10;
         return s.answerWith(c);
       }},
      {"no expiry",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c.erase("exp");
         return s.answerWith(c);
       }},
      {"another sign-in's nonce",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c["nonce"] = "n-other";
         return s.answerWith(c);
       }},
      {"no nonce",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c.erase("nonce");
         return s.answerWith(c);
       }},
      {"no ID token",
       [](SignInService& s) {
         Json t = s.tokenAnswer;
         t.erase("id_token");
         return t;
       }},
      {"ID token not compact",
       [](SignInService& s) {
         Json t = s.tokenAnswer;
         t["id_token"] = "not-a-token";
         return t;
       }},
      {"access token not compact",
       [](SignInService& s) {
         Json t = s.tokenAnswer;
         t["access_token"] = "opaque";
         return t;
       }},
      {"no metadata claim",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c.erase(s.providerBase() + "/user_metadata");
         return s.answerWith(c);
       }},
      {"metadata under another domain's claim",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c["https://elsewhere.test/user_metadata"] = c[s.providerBase() + "/user_metadata"];
         c.erase(s.providerBase() + "/user_metadata");
         return s.answerWith(c);
       }},
      {"metadata without global_id",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c[s.providerBase() + "/user_metadata"] = Json{{"cloud_key", "ck"}};
         return s.answerWith(c);
       }},
      {"several audiences and no authorized party",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         // A list of audiences that includes this client is still refused here, because no azp
         // names the client; the verifier test below accepts such a list when azp is "client".
         c["aud"] = Json::array({SignInService::kClient, "client-2"});
         return s.answerWith(c);
       }},
      {"issued to another party",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c["azp"] = "client-2";
         return s.answerWith(c);
       }},
      {"issued a day in the future",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         // exp is moved an hour past the new iat, so the token is not expired and only the future
         // issue time can refuse it.
         c["iat"] = c["iat"].get<int64_t>() + 86400;
         c["exp"] = c["iat"].get<int64_t>() + 3600;
         return s.answerWith(c);
       }},
      {"no issue time",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c.erase("iat");
         return s.answerWith(c);
       }},
      {"no subject",
       [](SignInService& s) {
         Json c = s.idClaims("g-1");
         c.erase("sub");
         return s.answerWith(c);
       }},
      {"user info about another subject",
       [](SignInService& s) {
         // This case changes the fixture's state, which stays changed for the rest of the loop
         // until it is reset after the loop.
         s.userInfoSubject = "auth0|someone-else";
         return s.tokenAnswer;
       }},
      {"not a token answer", [](SignInService&) { return Json{{"id_token", "x"}}; }},
  };
  // A single exchange serves every case, because refused authentications leave it usable, as the
  // accepted call after the loop shows.
  s.exchangeToken();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = s.authenticate(c.token(s));
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(r.body.find("eyJ"), std::string::npos);  // no token text in the answer
  }
  EXPECT_TRUE(s.storedUsers().empty());
  EXPECT_EQ(s.currentUser(), std::nullopt);
  EXPECT_FALSE(s.publishedUser());
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 0u);  // a refused token is not kept either

  // The same token with sound claims is accepted, and kept with its user.
  s.userInfoSubject = "auth0|g-1";
  ASSERT_EQ(s.authenticate(s.tokenAnswer).status, 200);
  // Exactly one row after one accepted call, so none of the refused attempts left a row behind.
  EXPECT_EQ(s.rows<database::MoorOAuthToken>(), 1u);
}

TEST_F(UsersHttpTest, OnlyTheHolderOfTheSignInsAccessTokenMayAuthenticate) {
  // Before any token exchange nobody may.
  auto r = s.authenticate(s.tokenAnswer);
  // With no exchange yet, the answer is 401 with an empty body.
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(r.body.empty());

  s.exchangeToken();
  for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
           {}, {"Authorization: Bearer other"}, {"Authorization: " + s.accessToken}, {"Authorization: Bearer "}}) {
    r = s.call("POST", "/users/authenticate/from_token", s.tokenAnswer.dump(), headers);
    EXPECT_EQ(r.status, 401) << (headers.empty() ? "no header" : headers[0]);
  }
  EXPECT_TRUE(s.storedUsers().empty());
  EXPECT_EQ(s.currentUser(), std::nullopt);
  // Only the exchange request reached the provider, so a refused caller never causes the key set
  // or user info to be fetched.
  EXPECT_TRUE(s.providerTargets().size() == 1);  // only the token exchange reached the provider
}

TEST_F(UsersHttpTest, DisconnectDeletesTheUserAndClearsItWhenCurrent) {
  for (const char* id : {"A", "B", "C"}) s.storeUser(id);
  s.setCurrentUser("A");

  // Another user: deleted, the current user stays.
  auto r = s.call("POST", "/users/B/disconnect");
  ASSERT_EQ(r.status, 200) << r.body;
  // The disconnect answer is the remaining list, still newest first.
  EXPECT_EQ(idsOf(r.body), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(s.currentUserSettledAt("A"), "A");

  // The current user: deleted and cleared.
  r = s.call("POST", "/users/A/disconnect");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(idsOf(r.body), std::vector<std::string>{"C"});
  EXPECT_EQ(s.currentUserSettledAt(std::nullopt), std::nullopt);
}

// Every id of the identity provider has the form "auth0|<id>"; the service's own client sends it
// encoded, other callers may not.
TEST_F(UsersHttpTest, DisconnectFindsAUserWhoseIdHoldsABarEncodedOrNot) {
  s.storeUser("A");
  // The percent-encoded and the raw bar must both find the same stored id.
  for (const char* target : {"/users/auth0%7Cu1/disconnect", "/users/auth0|u1/disconnect"}) {
    SCOPED_TRACE(target);
    // Stored again on each pass, because the previous pass deleted it.
    s.storeUser("auth0|u1");
    const auto r = s.call("POST", target);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(s.storedUsers(), std::vector<std::string>{"A"});
  }
}

TEST_F(UsersHttpTest, DisconnectOfAnUnknownUserFailsAndChangesNothing) {
  s.storeUser("A");
  s.setCurrentUser("A");
  auto r = s.call("POST", "/users/nobody/disconnect");
  // An unknown id answers 500 and leaves both the stored users and the current user unchanged.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(s.storedUsers(), std::vector<std::string>{"A"});
  EXPECT_EQ(s.currentUser(), "A");
}

// The verifier on its own: key selection and base64url reading.
TEST(IdTokenTest, KeySelectionAndBase64Url) {
  const auto& key = SignInService::providerKey();
  // "iss" ends in a slash while the expected issuer does not, and this token is accepted, so a
  // trailing slash does not matter; iat 900 and exp 2000 put the time 1000 inside the token's
  // life.
  const Json claims{{"iss", "https://id.test/"}, {"aud", Json::array({"x", "client"})}, {"azp", "client"},
                    {"sub", "u-1"}, {"iat", 900}, {"exp", 2000}, {"nonce", "n-1"}};
  const IdTokenExpectations expected{"https://id.test", "client", 1000, "n-1"};
  // An EC entry comes first in the set, so key selection must pass over it to reach the RSA key.
  const Json keys{{"keys", Json::array({Json{{"kty", "EC"}, {"kid", "key-1"}}, key.jwk()})}};
  EXPECT_NO_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims), "ID token"), keys, expected));
  // Without a key name any published key may have signed.
  EXPECT_NO_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims, {{"alg", "RS256"}, {"kid", nullptr}}), "t"),
                                Json{{"keys", Json::array({key.jwk()})}}, expected));
  // A key name that the key set does not hold.
  EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims, {{"kid", "key-9"}}), "t"), keys, expected), Exception);
  // A "keys" member that is not an array is refused.
  EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims), "t"), Json{{"keys", "none"}}, expected), Exception);
  // A header claiming HS256 is refused even though the RSA key made the signature.
  EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims, {{"alg", "HS256"}}), "t"), keys, expected),
               Exception);
  // An audience list names this client anywhere in it, or it was issued for others.
  for (const Json& aud : {Json::array({"client", "x"}), Json::array({"x", "client", "y"})}) {
    Json listed = claims;
    listed["aud"] = aud;
    EXPECT_NO_THROW(verifyIdToken(parseJsonWebToken(key.sign(listed), "t"), keys, expected)) << aud;
  }
  // Refused: a list without this client, an empty list, and a nested array that holds the client's
  // name only at its inner level.
  for (const Json& aud : {Json::array({"x", "y"}), Json::array(), Json::array({Json::array({"client"})})}) {
    Json listed = claims;
    listed["aud"] = aud;
    EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(listed), "t"), keys, expected), Exception) << aud;
  }

  // The nonce must come back as sent; without one sent, nothing ties a token to the sign-in.
  Json otherNonce = claims;
  otherNonce["nonce"] = "n-2";
  Json noNonce = claims;
  noNonce.erase("nonce");
  for (const Json& c : {otherNonce, noNonce}) {
    EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(c), "t"), keys, expected), Exception) << c.dump();
  }
  // Here the expected nonce is empty, so even the token's "n-1" cannot match it and the token is
  // refused.
  EXPECT_THROW(verifyIdToken(parseJsonWebToken(key.sign(claims), "t"), keys, {"https://id.test", "client", 1000, ""}),
               Exception);

  // Unpadded input decodes: "SGk" is three characters that carry two bytes.
  EXPECT_EQ(decodeBase64Url("SGk"), "Hi");
  // '-' and '_' are the URL-safe alphabet's last two symbols, giving the high bits seen in 0xfb
  // 0xff.
  EXPECT_EQ(decodeBase64Url("-_8"), std::string("\xfb\xff", 2));
  // Refused with FormatError: padding, a lone character that cannot form a byte, the standard
  // alphabet's '+' and '/', and whitespace.
  for (const char* bad : {"SGk=", "S", "S+k", "S/k", "S k"}) EXPECT_THROW(decodeBase64Url(bad), FormatError) << bad;
}

// A provider whose clock runs a few seconds ahead of ours still signs users in; a token issued
// minutes ahead is refused.
TEST(IdTokenTest, AnIssueTimeSecondsAheadIsTakenMinutesAheadRefused) {
  const auto& key = SignInService::providerKey();
  const Json keys{{"keys", Json::array({key.jwk()})}};
  const IdTokenExpectations expected{"https://id.test", "client", 1000, "n-1"};
  const struct {
    int64_t ahead;
    bool taken;
  } cases[] = {{5, true}, {600, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    const Json claims{{"iss", "https://id.test/"}, {"aud", "client"}, {"sub", "u-1"},
                      {"iat", 1000 + c.ahead}, {"exp", 5000}, {"nonce", "n-1"}};
    // Each case signs its own claims with the same key set and expectations, so only the issue
    // time differs between runs.
    const auto verify = [&] { verifyIdToken(parseJsonWebToken(key.sign(claims), "t"), keys, expected); };
    if (c.taken) {
      EXPECT_NO_THROW(verify());
    } else {
      EXPECT_THROW(verify(), Exception);
    }
  }
}

}  // namespace
}  // namespace kalvex::server

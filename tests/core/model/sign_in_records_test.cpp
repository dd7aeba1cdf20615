// The sign-in records as they reach callers: failure texts of a provider's answer that name the
// field and what it needed but never the values, and the masked form for callers that may not
// see secrets.
#include <gtest/gtest.h>

#include "common/record/mask.h"
#include "core/model/core_types.h"
#include "core/model/local_api_client.h"

namespace kalvex::core {
namespace {

// The text of the failure reading this body as the named record raises.
std::string failureOf(const std::string& body, std::string_view type) {
  // Returns the exception's text when the read throws, so each case sees the exact failure message
  // that callers would see.
  try {
    LocalApiClient::deserializeFromString(body, type);
  } catch (const std::exception& e) {
    return e.what();
  }
  // A body that reads without a throw records a test failure, and the empty text returned also
  // fails every word check for that case.
  ADD_FAILURE() << "read without failure: " << body;
  return "";
}

TEST(SignInRecords, ReadingFailuresNameTheFieldNeverTheValue) {
  // A complete token with marked secret values: each case breaks one field of it, so the failure
  // can only point at that field, and the secret strings must never show up in its text.
  const Json token{{"access_token", "secret-access"}, {"token_type", "Bearer"}, {"expires_in", 60},
                   {"scope", "openid"},               {"id_token", "secret-id"},  {"refresh_token", "secret-refresh"}};
  struct Case {
    const char* name;
    std::string body;
    std::string_view type;
    std::vector<std::string> named;  // what the text must say
  };
  // Both helpers change a copy, so each case starts from the same whole token.
  auto without = [&](const char* key) {
    Json t = token;
    t.erase(key);
    return t.dump();
  };
  auto with = [&](const char* key, Json value) {
    Json t = token;
    t[key] = std::move(value);
    return t.dump();
  };
  // The last case reads a different record with its own body, and its number 1700000000 is also in
  // the list of values that must stay out of the text.
  const std::vector<Case> cases{
      {"no scope", without("scope"), "OAuthToken", {"scope", "missing"}},
      {"no expires_in", without("expires_in"), "OAuthToken", {"expires_in", "missing"}},
      {"token type in lower case", with("token_type", "bearer"), "OAuthToken", {"token_type"}},
      {"expires_in as text", with("expires_in", "60"), "OAuthToken", {"expires_in", "integer"}},
      {"updated_at as a number", R"({"user_id":"u","updated_at":1700000000})", "Auth0User", {"updated_at", "date"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = failureOf(c.body, c.type);
    for (const auto& word : c.named) EXPECT_NE(text.find(word), std::string::npos) << text;
    // Every case is checked against every secret, including secrets that do not appear in that
    // case's body.
    for (const char* secret : {"secret-access", "secret-id", "secret-refresh", "1700000000"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST(SignInRecords, MaskingReplacesEverySecretAndKeepsTheShape) {
  PKCE pkce;
  pkce.challenge = ChallengedPKCE{.state = "st", .nonce = "st", .challenge = "ch", .method = ChallengedPKCEMethodEnum::s256,
                                  .verifier = "ver"};
  pkce.result = ResultedPKCE{.code = "code", .state = "st"};
  OAuthToken token{.accessToken = "at", .tokenType = OAuthTokenTokenTypeEnum::bearer, .expiresIn = 60, .scope = "openid",
                   .refreshToken = "rt", .idToken = "it"};
  pkce.auth0 = Auth0{.domain = "https://id.test", .client = "c", .audience = "a",
                     .redirects = Auth0Redirects{}, .oAuth = OAuth{.token = token}};
  Auth0User user;
  user.userMetadata = Auth0UserMetadata{.globalId = "g", .cloudKey = "ck"};
  pkce.auth0->user = user;

  PKCE masked = pkce;
  record::maskSecrets(masked);
  const Json j = record::toJson(masked);
  // Each masked secret becomes the same eight asterisks, whatever its length.
  EXPECT_EQ(j["challenge"]["verifier"], "********");
  EXPECT_EQ(j["result"]["code"], "********");
  for (const char* key : {"access_token", "refresh_token", "id_token"}) {
    EXPECT_EQ(j["auth0"]["oAuth"]["token"][key], "********") << key;
  }
  EXPECT_EQ(j["auth0"]["user"]["user_metadata"]["cloud_key"], "********");
  // What is not secret stays, and the original is untouched.
  EXPECT_EQ(j["challenge"]["challenge"], "ch");
  EXPECT_EQ(j["auth0"]["oAuth"]["token"]["scope"], "openid");
  EXPECT_EQ(j["auth0"]["user"]["user_metadata"]["global_id"], "g");
  EXPECT_EQ(pkce.auth0->oAuth->token->accessToken.get(), "at");
  // The JSON of the masked copy is the same size as the original's, so masking keeps every field
  // and drops none.
  EXPECT_EQ(record::toJson(masked).size(), record::toJson(pkce).size());
}

}  // namespace
}  // namespace kalvex::core

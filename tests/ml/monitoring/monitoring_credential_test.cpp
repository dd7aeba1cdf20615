#include "ml/monitoring/monitoring_credential.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "ml/monitoring/test_credential.h"

namespace {

std::string parseFailure(const std::string& text) {
  try {
    ml::parseServiceAccountCredential(text);
  } catch (const kalvex::Exception& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(MonitoringCredentialTest, ReadsTheServiceAccountFieldsAndHidesTheKey) {
  const ml::ServiceAccountCredential credential =
      ml::parseServiceAccountCredential(kalvex::testing::credentialJson("http://127.0.0.1:9/token"));
  EXPECT_EQ(credential.projectId, "proj-1");
  EXPECT_EQ(credential.clientEmail, "monitor@proj-1.example");
  EXPECT_EQ(credential.tokenUri, "http://127.0.0.1:9/token");
  EXPECT_EQ(credential.privateKeyPem, kalvex::testing::testKey().privatePem);
  const std::string text = credential.toString();
  EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos);
  EXPECT_NE(text.find("********"), std::string::npos);
}

TEST(MonitoringCredentialTest, BadCredentialsFailWithoutQuotingThem) {
  kalvex::Json wrongType = kalvex::Json::parse(kalvex::testing::credentialJson("http://127.0.0.1:9/token"));
  wrongType["type"] = "authorized_user";
  kalvex::Json noKey = kalvex::Json::parse(kalvex::testing::credentialJson("http://127.0.0.1:9/token"));
  noKey.erase("private_key");
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"{not json " + kalvex::testing::testKey().privatePem, "Warehouse credential is not JSON"},
      {"[1, 2]", "Warehouse credential is not a JSON object"},
      {wrongType.dump(), "Warehouse credential is not a service-account key"},
      {noKey.dump(), "Warehouse credential lacks \"private_key\""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFailure(c.text), c.message);
}

TEST(MonitoringCredentialTest, AssertionIsSignedForTheAudienceWithTheWarehouseScope) {
  const ml::ServiceAccountCredential credential =
      ml::parseServiceAccountCredential(kalvex::testing::credentialJson("http://127.0.0.1:9/token"));
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  const std::string jwt = ml::signServiceAccountAssertion(credential, "http://127.0.0.1:9/token", now);
  const kalvex::testing::CheckedAssertion checked = kalvex::testing::checkAssertion(jwt);
  EXPECT_TRUE(checked.signatureValid);
  EXPECT_EQ(checked.header["alg"], "RS256");
  EXPECT_EQ(checked.header["kid"], "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(checked.claims["iss"], "monitor@proj-1.example");
  EXPECT_EQ(checked.claims["aud"], "http://127.0.0.1:9/token");
  EXPECT_EQ(checked.claims["scope"], ml::kWarehouseScope);
  EXPECT_EQ(checked.claims["iat"], 1700000000);
  EXPECT_EQ(checked.claims["exp"], 1700003600);
  // A changed signature no longer verifies.
  std::string tampered = jwt;
  char& c = tampered[jwt.rfind('.') + 5];
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(kalvex::testing::checkAssertion(tampered).signatureValid);

  EXPECT_EQ(ml::tokenRequestBody("a.b.c"),
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=a.b.c");
}

TEST(MonitoringCredentialTest, UnreadableKeyFailsToSign) {
  ml::ServiceAccountCredential credential =
      ml::parseServiceAccountCredential(kalvex::testing::credentialJson("http://127.0.0.1:9/token"));
  credential.privateKeyPem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  EXPECT_THROW(ml::signServiceAccountAssertion(credential, "aud", std::chrono::system_clock::now()),
               kalvex::Exception);
}

}  // namespace

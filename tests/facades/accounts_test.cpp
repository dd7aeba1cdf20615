// Applications, sessions, editor metadata, the single-row sign-in stores and the user facades
// on a real store.
#include <gtest/gtest.h>

#include "facades/application_facades.h"
#include "facades/didoz_erude_metas_facade.h"
#include "facades/facade_error.h"
#include "facades/secrets/sealing_key_source.h"
#include "facades/sign_in_stores.h"
#include "facades/user_facades.h"
#include "facade_store.h"
#include "records.h"

namespace kalvex::storage {
namespace {

using namespace testing;

// Runs f and returns the what() text of any std::exception it throws, or "<no failure>" if it
// returns normally. Tests then check message prefixes with rfind(prefix, 0) == 0.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no failure>";
}

// The stored text of one column, as sqlite3 would show it.
std::string stored(database::Database& db, const std::string& sql) {
  // Takes the first column of the first row. It returns "<no row>" when the query yields nothing
  // and "NULL" when that cell has no text.
  auto rows = db.connection().select(sql);
  return rows.empty() ? std::string("<no row>") : rows.front().text(rows.front().cells().front().first).value_or("NULL");
}

// Builds a full Bearer token whose refresh and id tokens derive from the access text. For example,
// token("first") has refreshToken "refresh-first". This lets a test look for that text in stored
// cells and failure messages.
core::OAuthToken token(const std::string& access) {
  return core::OAuthToken{.accessToken = access,
                          .tokenType = *record::fromWire<core::OAuthTokenTokenTypeEnum>("Bearer"),
                          .expiresIn = 86400,
                          .scope = "openid profile",
                          .refreshToken = "refresh-" + access,
                          .idToken = "id-" + access};
}

TEST(Applications, RegistrationFindsByNameAndPlatform) {
  FacadeStore s;
  ApplicationsDatabaseFacade apps(*s.db, kLocal);
  auto first = apps.registerApplication(application());
  EXPECT_EQ(*first.privacy, core::PrivacyEnum::OPEN);
  EXPECT_FALSE(*first.onboarded);

  auto sameVersion = application();
  sameVersion.id = "other-id";
  sameVersion.onboarded = true;
  // The name, platform and version all match a stored row, so the stored record with id "app1" is
  // returned and the given id "other-id" is ignored.
  EXPECT_EQ(*apps.registerApplication(sameVersion).id, "app1");

  auto newer = sameVersion;
  newer.version = "2.0.0";
  // A new version for the same name and platform updates the stored row in place. The id stays
  // app1, the version becomes 2.0.0, and onboarded reads false even though the given record had
  // true.
  auto updated = apps.registerApplication(newer);
  EXPECT_EQ(*updated.id, "app1");
  EXPECT_EQ(*updated.version, "2.0.0");
  EXPECT_FALSE(*updated.onboarded);
  EXPECT_EQ(apps.snapshot().size(), 1u);

  auto elsewhere = application();
  elsewhere.id = "app2";
  elsewhere.platform = core::PlatformEnum::MACOS;
  // A different platform with the same name becomes a second row.
  apps.registerApplication(elsewhere);
  EXPECT_EQ(apps.snapshot().size(), 2u);

  // Two rows of one name and platform: the lookup fails and the record is stored as new.
  s.db->registerApplication(database::MoorApplication{.id = "dup", .name = "VS_CODE", .version = "9", .platform = "LINUX"});
  // Because the lookup fails on the duplicate, app3 is stored as new. That makes four rows: app1,
  // app2, dup and app3.
  auto third = application();
  third.id = "app3";
  EXPECT_EQ(*apps.registerApplication(third).id, "app3");
  EXPECT_EQ(apps.snapshot().size(), 4u);
  EXPECT_THROW(apps.registerApplication(third), std::exception);  // its id is stored now

  auto changed = application();
  changed.onboarded = true;
  changed.privacy = core::PrivacyEnum::CLOSED;
  // The singular facade's update returns the changed privacy.
  EXPECT_EQ(*ApplicationDatabaseFacade(*s.db, kLocal).update(changed).privacy, core::PrivacyEnum::CLOSED);
}

TEST(Sessions, OpenedNowWhenNotGivenAndClosedByUpdate) {
  FacadeStore s;
  core::Session session;
  session.id = "s1";
  // The opened timestamp has no value, so create fills in the current time.
  session.opened = core::GroupedTimestamp{};
  auto opened = SessionsDatabaseFacade(*s.db, kLocal).create(session);
  EXPECT_TRUE(opened.opened->value.has_value());
  EXPECT_FALSE(opened.closed.has_value());
  // Creating a session with an id already stored fails. The message must start with the facade's
  // create prefix.
  EXPECT_NE(failureOf([&] { SessionsDatabaseFacade(*s.db, kLocal).create(session); })
                .rfind("SessionsDatabaseFacade Failed to Create a new Session. Error: ", 0),
            std::string::npos);
  session.closed = at(5);
  // Updating with closed set to at(5) stores it, and it reads back as day(5).
  auto closed = SessionDatabaseFacade(*s.db, kLocal).update(session);
  EXPECT_EQ(closed.closed->value, day(5));
}

TEST(EditorMetadata, StoredOnceByAsset) {
  FacadeStore s;
  DidozErudeMetasFacade metas(*s.db, kLocal);
  auto m = metas.create(core::DidozErudeMetadata{.ext = core::Ext::py, .name = "main.py"}, "a1");
  EXPECT_EQ(m.ext, core::Ext::py);
  // Metadata without an extension is stored with ext left absent.
  EXPECT_FALSE(metas.create(core::DidozErudeMetadata{.name = "n"}, "a2").ext.has_value());
  // A second create for asset a1 fails, so each asset holds one metadata row.
  EXPECT_EQ(failureOf([&] { metas.create(core::DidozErudeMetadata{}, "a1"); }).rfind(
                "Error creating DidozErudeMetadata. DidozErudeMetadatasFacade: ", 0),
            0u);
}

TEST(SignInStores, KeepOneRowAndSealTheirSecrets) {
  FacadeStore s;
  PKCEDatabaseFacade pkce(*s.db, kLocal);
  EXPECT_EQ(pkce.oAuthToken.create(token("first")), token("first"));
  // A second create replaces the first, so the table keeps one row.
  EXPECT_EQ(pkce.oAuthToken.create(token("second")), token("second"));
  EXPECT_EQ(s.count<database::MoorOAuthToken>(), 1u);
  // The single row has id 0. Its access token is stored sealed under the "sealed:v1:" prefix, with
  // no plain text of the token. The scope, by contrast, is stored as it is.
  const std::string access = stored(*s.db, "SELECT access_token FROM moor_o_auth_tokens WHERE id = 0");
  EXPECT_EQ(access.rfind("sealed:v1:", 0), 0u);
  EXPECT_EQ(access.find("second"), std::string::npos);
  EXPECT_EQ(stored(*s.db, "SELECT scope FROM moor_o_auth_tokens"), "openid profile");

  // A token without a refresh token is refused before the stored one is deleted, and the
  // failure names no secret.
  auto incomplete = token("third");
  incomplete.refreshToken.reset();
  // The refusal happens before the old row is deleted, so "second" is still stored. The message
  // must not contain the new token's access text.
  const std::string failure = failureOf([&] { pkce.oAuthToken.create(incomplete); });
  EXPECT_NE(failure, "<no failure>");
  EXPECT_EQ(failure.find("third"), std::string::npos);
  EXPECT_EQ(s.db->all<database::MoorOAuthToken>().at(0).access_token, "second");

  auto code = pkce.code.create(core::ResultedPKCE{.code = "auth-code", .state = "st"});
  EXPECT_EQ(*code.code, "auth-code");
  // The PKCE code is sealed at rest, yet create returns it in plain form.
  EXPECT_EQ(stored(*s.db, "SELECT code FROM moor_p_k_c_e_codes").find("auth-code"), std::string::npos);
  auto tokenized = pkce.tokenized.create(core::TokenizedPKCE{
      .grantType = *record::fromWire<core::TokenizedPKCEGrantTypeEnum>("authorization_code"),
      .clientId = "client",
      .code = "c",
      .redirectUri = "",
      .codeVerifier = "verifier"});
  // An empty redirect URI survives as an empty string, not as absent.
  EXPECT_EQ(*tokenized.redirectUri, "");
  EXPECT_FALSE(tokenized.audience.has_value());

  EXPECT_TRUE(pkce.code.remove());
  // Removing from an already empty table fails instead of returning false.
  EXPECT_EQ(failureOf([&] { pkce.code.remove(); }).rfind("PKCECodeDatabaseFacade Deletion failed. Error: ", 0), 0u);
  s.db->insert(database::MoorPKCEChallenge{.id = 0, .state = "s", .nonce = "n", .challenge = "c", .method = "S256", .verifier = "v"});
  s.db->insert(database::MoorPKCEChallenge{.id = 1, .state = "s", .nonce = "n", .challenge = "c", .method = "S256", .verifier = "v"});
  auto challenge = core::ChallengedPKCE{.state = "s2", .nonce = "n2", .challenge = "c2",
                                        .method = *record::fromWire<core::ChallengedPKCEMethodEnum>("S256"), .verifier = "v2"};
  // Two challenge rows inserted directly make create fail. Both rows are left untouched.
  EXPECT_EQ(failureOf([&] { pkce.challenge.create(challenge); }), "Detected Multiple PKCE Challenges.");
  EXPECT_EQ(s.count<database::MoorPKCEChallenge>(), 2u);
  // In "CLOUD" mode the facade throws instead of touching the store.
  EXPECT_EQ(failureOf([&] { PKCEDatabaseFacade(*s.db, "CLOUD").oAuthToken.remove(); }),
            "Cloud not implemented yet. OAuthTokenDatabaseFacade(delete)");
}

// A sealing key lost between two runs never blocks sign-in for good: storing a new sign-in row
// fails with a text that says to clear, the clear deletes the sealed rows without reading them,
// and then a new key is made.
TEST(SignInStores, ALostSealingKeyIsRecoveredFromByClearing) {
  FacadeStore s;
  PKCEDatabaseFacade before(*s.db, kLocal);
  before.oAuthToken.create(token("kept"));
  const auto challenge = core::ChallengedPKCE{.state = "s", .nonce = "n", .challenge = "c",
                                              .method = *record::fromWire<core::ChallengedPKCEMethodEnum>("S256"),
                                              .verifier = "v"};
  before.challenge.create(challenge);

  // Both key stores come back empty.
  auto source = std::make_shared<SealingKeySource>(s.dir.str(), std::make_shared<MemoryKeyStore>(),
                                                   std::make_shared<MemoryKeyStore>());
  // The store is reopened with a key source whose two key stores are both empty. The lambda tells
  // it whether sealed rows exist.
  s.reopenWith(secretBoxOf(source, [&] { return s.db->hasSealedValues(); }));
  PKCEDatabaseFacade pkce(*s.db, kLocal);
  // Storing a new challenge fails, and the message names the clear route to call.
  EXPECT_NE(failureOf([&] { pkce.challenge.create(challenge); }).find("POST /pkce/clear"), std::string::npos);

  // Removing the token succeeds even though its sealed values can no longer be read.
  EXPECT_TRUE(pkce.oAuthToken.remove());
  s.db->removeWithId<database::MoorPKCEChallenge>(int64_t{0});  // gone already unless the failure kept it
  EXPECT_FALSE(s.db->hasSealedValues());
  // Once no sealed values remain, a new key is made, so both creates succeed and read back
  // unchanged.
  EXPECT_EQ(pkce.challenge.create(challenge), challenge);
  EXPECT_EQ(pkce.oAuthToken.create(token("new")), token("new"));
}

// Puts the secrets in two places: userMetadata.cloudKey and an identity's accessToken. The
// username and cloudKey carry the global id, so users "A" and "B" differ.
core::Auth0User auth0User(const std::string& globalId) {
  core::Auth0User u;
  u.username = "user-" + globalId;
  u.userMetadata = core::Auth0UserMetadata{.globalId = globalId, .cloudKey = "cloud-secret-" + globalId};
  core::Auth0Identity identity;
  identity.provider = "github";
  identity.accessToken = "gh-secret";
  u.identities = {identity};
  return u;
}

TEST(Users, CreateSealsSecretsAndListsNewestFirst) {
  FacadeStore s;
  UsersDatabaseFacade users(*s.db, kLocal);
  EXPECT_TRUE(users.snapshot().iterable.empty());
  // A user without userMetadata is refused. Only the first 60 characters of the message are
  // compared.
  EXPECT_EQ(failureOf([&] { users.create(core::Auth0User{}); }).substr(0, 60),
            "Cannot Create a new User without a userMetadata object from ");
  auto a = users.create(auth0User("A"));
  // A new user gets a dark theme, font size 16, placeholder readable text, and created equal to
  // updated.
  EXPECT_TRUE(*a.aesthetics->theme->dark);
  EXPECT_EQ(*a.aesthetics->font->size, 16);
  EXPECT_EQ(a.created->readable, "add readable here.");
  EXPECT_EQ(a.created->value, a.updated->value);
  users.create(auth0User("B"));
  // Listing puts the newest user first, so "B" appears before "A".
  EXPECT_EQ(*users.snapshot().iterable.at(0).id, "B");
  // Creating a user whose global id already exists throws.
  EXPECT_THROW(users.create(auth0User("A")), std::exception);

  const std::string metadata = stored(*s.db, "SELECT user_metadata FROM moor_users WHERE id = 'A'");
  // Both the cloud key and the identity token are sealed in their stored columns. getUser still
  // reads the cloud key back in plain form.
  EXPECT_EQ(metadata.find("cloud-secret"), std::string::npos);
  EXPECT_EQ(stored(*s.db, "SELECT identities FROM moor_users WHERE id = 'A'").find("gh-secret"), std::string::npos);
  EXPECT_EQ(s.db->getUser("A").user_metadata->cloudKey, "cloud-secret-A");

  EXPECT_TRUE(users.remove("B"));
  // Removing "B" again fails with the deletion prefix.
  EXPECT_EQ(failureOf([&] { users.remove("B"); }).rfind("UsersDatabaseFacade Deletion failed. Error: ", 0), 0u);
}

TEST(Users, UpdateKeepsTheNameAndStampsUpdated) {
  FacadeStore s;
  auto created = auth0User("A");
  created.createdAt = day(1);
  created.updatedAt = day(1);
  UsersDatabaseFacade(*s.db, kLocal).create(created);
  UserDatabaseFacade user(*s.db, kLocal, s.loop);
  auto profile = user.snapshot("A");
  profile.name = "someone else";
  profile.email = "a@example.org";
  profile.updated.reset();
  auto after = user.update(profile);
  // Update keeps the stored name and ignores the changed one, but it takes the new email.
  EXPECT_EQ(after.name, s.db->getUser("A").name);
  EXPECT_EQ(after.email, "a@example.org");
  // updated was cleared before the call, so update stamps a new time that differs from created.
  EXPECT_NE(after.updated->value, profile.created->value);
  profile.id = "nobody";
  // An unknown id makes both update and snapshot fail with their own messages.
  EXPECT_EQ(failureOf([&] { user.update(profile); }).rfind("Cannot Find the User within our users table.", 0), 0u);
  EXPECT_EQ(failureOf([&] { user.snapshot("nobody"); }).rfind("Cannot retrieve a snapshot of the user.", 0), 0u);
}

TEST(Users, UserStreamFollowsOneUserAtATime) {
  FacadeStore s;
  UsersDatabaseFacade users(*s.db, kLocal);
  users.create(auth0User("A"));
  users.create(auth0User("B"));
  s.drain();
  UserDatabaseFacade user(*s.db, kLocal, s.loop);
  std::vector<std::string> seen;
  auto sub = user.stream("A").subscribe([&](const core::UserProfile& p) { seen.push_back(*p.id + ":" + p.email.value_or("")); });
  s.drain();
  // The first emission is user A, with the email that a default Auth0User carries.
  EXPECT_EQ(seen, (std::vector<std::string>{"A:" + *core::Auth0User{}.email}));
  user.stream("A");  // the same user: one more profile after the loop turn
  s.drain();
  EXPECT_EQ(seen.size(), 2u);
  // Asking for "B" switches the stream to B. After that, a change to A's row emits B only.
  user.stream("B");
  s.drain();
  seen.clear();
  auto a = user.snapshot("A");
  a.email = "changed@example.org";
  user.update(a);
  s.drain();
  ASSERT_EQ(seen.size(), 1u);  // the table changed: B is emitted, A no longer
  EXPECT_EQ(seen[0].substr(0, 2), "B:");
  sub.cancel();
}

TEST(Users, CurrentUserStreamFollowsSelectAndClear) {
  FacadeStore s;
  CurrentUserDatabaseFacade current(*s.db, kLocal);
  std::vector<std::optional<std::string>> seen;
  auto sub = current.stream().subscribe([&](const std::optional<std::string>& uid) { seen.push_back(uid); });
  s.drain();
  EXPECT_EQ(current.create("A"), "A");
  s.drain();
  current.create("B");
  s.drain();
  EXPECT_EQ(s.count<database::MoorCurrentUser>(), 1u);
  EXPECT_EQ(current.snapshot(), "B");
  EXPECT_TRUE(current.remove());
  s.drain();
  // The stream emits nullopt for the empty table at first, then A, then B, then nullopt after
  // remove. Each value lands after a drain.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "A", "B", std::nullopt}));
  // An empty uid is refused before anything is stored.
  EXPECT_EQ(failureOf([&] { current.create(""); }), "Cannot Create(set) a current user with a uid that is empty.");
  // With the table empty, both snapshot and a second remove fail with their prefixes.
  EXPECT_EQ(failureOf([&] { current.snapshot(); }).rfind("Current User is undefined. Error: ", 0), 0u);
  EXPECT_EQ(failureOf([&] { current.remove(); }).rfind("CurrentUserDatabaseFacade Deletion failed. Error: ", 0), 0u);
  current.stream();  // later call on an empty table: an absent value
  EXPECT_EQ(seen.back(), std::nullopt);
  // The later stream() call added a fifth value, nullopt, to the same subscriber.
  EXPECT_EQ(seen.size(), 5u);
  sub.cancel();
}

}  // namespace
}  // namespace kalvex::storage

// The single-row sign-in stores: the PKCE challenge, the authorization result, the token
// request and the OAuth token of a sign-in, each at most one row with id 0 in its own table.
// Storing a new value replaces the old row. The secret columns are sealed by the store's
// column layer (DatabaseOptions::secrets, key from the key store).
//
// One generic store (SignInStore) serves the four through a traits table each.
#pragma once

#include <string>
#include <string_view>

#include "core/model/challenged_pkce.h"
#include "core/model/oauth_token.h"
#include "core/model/resulted_pkce.h"
#include "core/model/tokenized_pkce.h"
#include "database/database.h"

namespace kalvex::storage {

template <class Traits>
class SignInStore {
 public:
  using Record = typename Traits::Record;
  SignInStore(database::Database& db, std::string mode) : db_(db), mode_(std::move(mode)) {}

  // The new row is built (and checked) before the old row is deleted, so a record that cannot
  // be stored never leaves the store empty.
  Record create(const Record& record);
  // True when a row was removed; a missing row fails.
  bool remove();

 private:
  database::Database& db_;
  std::string mode_;
};

struct OAuthTokenTraits;
struct TokenizedTraits;
struct CodeTraits;
struct ChallengeTraits;

using OAuthTokenDatabaseFacade = SignInStore<OAuthTokenTraits>;
using PKCETokenizedDatabaseFacade = SignInStore<TokenizedTraits>;
using PKCECodeDatabaseFacade = SignInStore<CodeTraits>;
using PKCEChallengeDatabaseFacade = SignInStore<ChallengeTraits>;

struct OAuthTokenTraits {
  using Record = core::OAuthToken;
  using Row = database::MoorOAuthToken;
};
struct TokenizedTraits {
  using Record = core::TokenizedPKCE;
  using Row = database::MoorPKCETokenizer;
};
struct CodeTraits {
  using Record = core::ResultedPKCE;
  using Row = database::MoorPKCECode;
};
struct ChallengeTraits {
  using Record = core::ChallengedPKCE;
  using Row = database::MoorPKCEChallenge;
};

// The four stores on one database and mode, for the PKCE server.
class PKCEDatabaseFacade {
 public:
  PKCEDatabaseFacade(database::Database& db, std::string mode)
      : code(db, mode), challenge(db, mode), oAuthToken(db, mode), tokenized(db, mode) {}
  PKCECodeDatabaseFacade code;
  PKCEChallengeDatabaseFacade challenge;
  OAuthTokenDatabaseFacade oAuthToken;
  PKCETokenizedDatabaseFacade tokenized;
};

}  // namespace kalvex::storage

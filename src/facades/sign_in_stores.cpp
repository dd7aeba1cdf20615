/*
 * Four single-row sign-in stores share one generic create and remove. Each Store specialization
 * supplies the row built from a record, the record read back from a row, and the texts used in its
 * mode checks and errors. create counts the rows, builds the new row, deletes any old one,
 * inserts, and reads row 0 back through fromRow, so the caller gets what the store holds. remove
 * deletes row 0 without reading it. The templates are defined only here and are instantiated for
 * the four traits at the end.
 */
#include "facades/sign_in_stores.h"

#include "facades/facade_error.h"

namespace kalvex::storage {
namespace {

// Per store: its texts, the row built from a record, and the record read back from a row.
template <class Traits>
struct Store;

// Each traits type needs a specialization like this one. The generic Store is only declared, so a
// traits type without one fails to compile instead of falling back.
template <>
struct Store<OAuthTokenTraits> {
  static constexpr std::string_view kName = "OAuthTokenDatabaseFacade";
  static constexpr std::string_view kMultiple = "Detected Multiple OAuthTokens";
  static constexpr std::string_view kDeleteFailed =
      "OAuthTokenDatabaseFacade Deletion failed(Likely because there is nothing to delete). Error: ";
  static constexpr std::string_view kPackageOp = "_packageToken";
  static database::MoorOAuthToken toRow(const core::OAuthToken& t) {
    // Both tokens are checked before any field is read, so a token lacking either throws. The
    // other optional fields are dereferenced unchecked, so they must be set.
    if (!t.idToken || !t.refreshToken) {
      throw FacadeError("Cannot store an OAuthToken without an id_token and a refresh_token.");
    }
    // Every row uses id 0, and create reads the stored value back under that id.
    return {.id = 0,
            .access_token = *t.accessToken,
            .scope = *t.scope,
            .token_type = std::string(record::wireOf(*t.tokenType)),
            .expires_in = *t.expiresIn,
            .id_token = *t.idToken,
            .refresh_token = *t.refreshToken};
  }
  static core::OAuthToken fromRow(const database::MoorOAuthToken& r) {
    // The token type is kept as its wire text. Text that no longer parses as a known type throws
    // rather than yielding an empty type.
    auto type = record::fromWire<core::OAuthTokenTokenTypeEnum>(r.token_type);
    if (!type) throw FacadeError("Cannot Package OAuthToken OAuthTokenDatabaseFacade.");
    return core::OAuthToken{.accessToken = r.access_token,
                            .tokenType = *type,
                            .expiresIn = r.expires_in,
                            .scope = r.scope,
                            .refreshToken = r.refresh_token,
                            .idToken = r.id_token};
  }
};

template <>
struct Store<TokenizedTraits> {
  static constexpr std::string_view kName = "PKCETokenizedDatabaseFacade";
  static constexpr std::string_view kMultiple = "Detected Multiple PKCE tokens.";
  static constexpr std::string_view kDeleteFailed =
      "PKCETokenizedDatabaseFacade Deletion failed(Likely because there is nothing to delete). Error: ";
  static constexpr std::string_view kPackageOp = "_packageCode";
  static database::MoorPKCETokenizer toRow(const core::TokenizedPKCE& t) {
    return {.id = 0,
            .grant_type = std::string(record::wireOf(*t.grantType)),
            .client_id = *t.clientId,
            .code = *t.code,
            .code_verifier = *t.codeVerifier,
            .redirect_uri = *t.redirectUri};
  }
  static core::TokenizedPKCE fromRow(const database::MoorPKCETokenizer& r) {
    auto grant = record::fromWire<core::TokenizedPKCEGrantTypeEnum>(r.grant_type);
    if (!grant) throw FacadeError("Cannot Package Tokenized PKCE PKCETokenizedDatabaseFacade.");
    // A row without a redirect URI reads back as an empty string, so the record's field is always
    // set.
    return core::TokenizedPKCE{.grantType = *grant,
                               .clientId = r.client_id,
                               .code = r.code,
                               .redirectUri = r.redirect_uri.value_or(""),
                               .codeVerifier = r.code_verifier};
  }
};

template <>
struct Store<CodeTraits> {
  static constexpr std::string_view kName = "PKCECodeDatabaseFacade";
  static constexpr std::string_view kMultiple = "Detected Multiple PKCE Codes.";
  static constexpr std::string_view kDeleteFailed = "PKCECodeDatabaseFacade Deletion failed. Error: ";
  static constexpr std::string_view kPackageOp = "_packageCode";
  static database::MoorPKCECode toRow(const core::ResultedPKCE& c) { return {.id = 0, .code = *c.code, .state = *c.state}; }
  static core::ResultedPKCE fromRow(const database::MoorPKCECode& r) {
    return core::ResultedPKCE{.code = r.code, .state = r.state};
  }
};

template <>
struct Store<ChallengeTraits> {
  static constexpr std::string_view kName = "PKCEChallengeDatabaseFacade";
  static constexpr std::string_view kMultiple = "Detected Multiple PKCE Challenges.";
  static constexpr std::string_view kDeleteFailed = "PKCEChallengeDatabaseFacade Deletion failed. Error: ";
  static constexpr std::string_view kPackageOp = "_packageChallenge";
  static database::MoorPKCEChallenge toRow(const core::ChallengedPKCE& c) {
    return {.id = 0,
            .state = *c.state,
            .nonce = *c.nonce,
            .challenge = *c.challenge,
            .method = std::string(record::wireOf(*c.method)),
            .verifier = *c.verifier};
  }
  static core::ChallengedPKCE fromRow(const database::MoorPKCEChallenge& r) {
    // An unknown method reads as the one method there is.
    auto method = record::fromWire<core::ChallengedPKCEMethodEnum>(r.method);
    if (!method) method = record::fromWire<core::ChallengedPKCEMethodEnum>("S256");
    return core::ChallengedPKCE{
        .state = r.state, .nonce = r.nonce, .challenge = r.challenge, .method = *method, .verifier = r.verifier};
  }
};

// Builds the message for a refused non-local mode. For example, CodeTraits with "create" gives
// "Cloud not implemented yet. PKCECodeDatabaseFacade(create)".
template <class Traits>
std::string modeText(std::string_view op) {
  return "Cloud not implemented yet. " + std::string(Store<Traits>::kName) + "(" + std::string(op) + ")";
}

}  // namespace

template <class Traits>
typename Traits::Record SignInStore<Traits>::create(const Record& record) {
  using S = Store<Traits>;
  using Row = typename Traits::Row;
  requireLocal(mode_, modeText<Traits>("create"));
  // Counted, not read: an old row sealed with a key that is gone must not stop its replacement.
  const int64_t rows = db_.template rowCount<Row>();
  // Two or more rows throw before anything is built or deleted, so the table is left as it was
  // found.
  if (rows > 1) throw FacadeError(std::string(S::kMultiple));
  const Row row = S::toRow(record);
  // remove throws when it deletes nothing. A row that disappears between the count and this call
  // therefore stops create before the insert.
  if (rows == 1) remove();
  db_.insert(row);
  // Read back by id 0 rather than returning the input, so the caller sees the row as stored and
  // decoded. A wire text that fails to parse surfaces here, after the insert.
  const Row stored = db_.template single<Row>({{"id", int64_t{0}}});
  requireLocal(mode_, modeText<Traits>(S::kPackageOp));
  return S::fromRow(stored);
}

template <class Traits>
bool SignInStore<Traits>::remove() {
  using Row = typename Traits::Row;
  requireLocal(mode_, modeText<Traits>("delete"));
  // Deleted without reading it, so a row whose sealing key was lost can still be cleared.
  return wrapFailure(Store<Traits>::kDeleteFailed, [&] {
    // A delete that touches no row becomes a failure, so remove returns true or throws, never
    // false. The failure passes through wrapFailure with this store's kDeleteFailed text.
    if (db_.template removeWithId<Row>(int64_t{0}) < 1) throw FacadeError("There is no row to delete.");
    return true;
  });
}

// The member definitions exist only in this file, so these lines make each store usable elsewhere.
// A fifth store needs both a Store specialization above and a line here.
template class SignInStore<OAuthTokenTraits>;
template class SignInStore<TokenizedTraits>;
template class SignInStore<CodeTraits>;
template class SignInStore<ChallengeTraits>;

}  // namespace kalvex::storage

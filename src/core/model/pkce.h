// The sign-in state, one optional record per step.
#pragma once

#include "core/model/auth0.h"
#include "core/model/challenged_pkce.h"
#include "core/model/core_record.h"
#include "core/model/resulted_pkce.h"
#include "core/model/revoked_pkce.h"
#include "core/model/seeded_pkce.h"
#include "core/model/tokenized_pkce.h"

namespace kalvex::core {

// Every member is std::optional, so a default PKCE holds no step at all, and each step's record is
// set on its own.
struct PKCE {
  std::optional<ResultedPKCE> result;
  std::optional<ChallengedPKCE> challenge;
  std::optional<RevokedPKCE> revocation;
  std::optional<SeededPKCE> seed;
  std::optional<TokenizedPKCE> token;
  std::optional<Auth0> auth0;

  static constexpr std::string_view kTypeName = "PKCE";
  static constexpr auto fields() {
    // The keys are short words that differ from the record type names; for example, ResultedPKCE
    // sits under "result". They equal the member names, so none needs a second spelling.
    return std::tuple{
        record::field(&PKCE::result, "result"),
        record::field(&PKCE::challenge, "challenge"),
        record::field(&PKCE::revocation, "revocation"),
        record::field(&PKCE::seed, "seed"),
        record::field(&PKCE::token, "token"),
        record::field(&PKCE::auth0, "auth0"),
    };
  }
};

}  // namespace kalvex::core

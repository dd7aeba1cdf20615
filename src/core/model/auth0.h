// The identity-provider configuration of one sign-in with what it has learned and its OAuth
// result.
#pragma once

#include "core/model/auth0_identity.h"
#include "core/model/auth0_redirects.h"
#include "core/model/auth0_user.h"
#include "core/model/auth0_user_metadata.h"
#include "core/model/core_record.h"
#include "core/model/oauth.h"

namespace kalvex::core {

// Five fields are required (domain, client, audience, redirects, oAuth), while identity, user and
// metadata are std::optional, so a record can lack them.
struct Auth0 {
  std::optional<Auth0Identity> identity;
  std::optional<Auth0User> user;
  std::optional<Auth0UserMetadata> metadata;
  record::Required<std::string> domain;
  record::Required<std::string> client;
  record::Required<std::string> audience;
  record::Required<Auth0Redirects> redirects;
  // Its wire name is "oAuth", matching the member name exactly.
  record::Required<OAuth> oAuth;

  static constexpr std::string_view kTypeName = "Auth0";
  static constexpr auto fields() {
    // Entries sit two to a line but keep declaration order, each with a wire name equal to its
    // member's name.
    return std::tuple{
        record::field(&Auth0::identity, "identity"),   record::field(&Auth0::user, "user"),
        record::field(&Auth0::metadata, "metadata"),   record::field(&Auth0::domain, "domain"),
        record::field(&Auth0::client, "client"),       record::field(&Auth0::audience, "audience"),
        record::field(&Auth0::redirects, "redirects"), record::field(&Auth0::oAuth, "oAuth"),
    };
  }
};

}  // namespace kalvex::core

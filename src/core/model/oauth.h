// The OAuth result of a sign-in; both parts are absent until a sign-in produced them.
#pragma once

#include "core/model/core_record.h"
#include "core/model/oauth_account.h"
#include "core/model/oauth_token.h"

namespace kalvex::core {

struct OAuth {
  std::optional<OAuthToken> token;
  std::optional<OAuthAccount> account;

  static constexpr std::string_view kTypeName = "OAuth";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&OAuth::token, "token"),
        record::field(&OAuth::account, "account"),
    };
  }
};

}  // namespace kalvex::core

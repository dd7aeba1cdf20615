// Where the provider sends the browser after signing in and out.
#pragma once

#include "core/model/core_record.h"

namespace kalvex::core {

struct Auth0Redirects {
  std::optional<std::string> authenticated;
  std::optional<std::string> unauthenticated;

  static constexpr std::string_view kTypeName = "Auth0Redirects";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&Auth0Redirects::authenticated, "authenticated"),
        record::field(&Auth0Redirects::unauthenticated, "unauthenticated"),
    };
  }
};

}  // namespace kalvex::core

// The values that bind an authorization request, the browser's answer and the token exchange
// together.
#pragma once

#include "core/model/challenged_pkce_method_enum.h"
#include "core/model/core_record.h"

namespace kalvex::core {

// Every member is Required; method is the only enumeration, and its only member is s256.
struct ChallengedPKCE {
  record::Required<std::string> state;
  record::Required<std::string> nonce;
  record::Required<std::string> challenge;
  // kStrictEnumString matches this enum's place in CoreStrictEnums: the value must be a JSON
  // string, and anything else is a type error.
  record::Required<ChallengedPKCEMethodEnum> method;
  // Only verifier is marked kSecret; challenge is derived from it by method.
  record::Required<std::string> verifier;

  static constexpr std::string_view kTypeName = "ChallengedPKCE";
  static constexpr auto fields() {
    return std::tuple{
        record::field(&ChallengedPKCE::state, "state"),
        record::field(&ChallengedPKCE::nonce, "nonce"),
        record::field(&ChallengedPKCE::challenge, "challenge"),
        record::field(&ChallengedPKCE::method, "method", "", record::kStrictEnumString),
        record::field(&ChallengedPKCE::verifier, "verifier", "", record::kSecret),
    };
  }
};

}  // namespace kalvex::core

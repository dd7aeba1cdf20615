// The parameters of one authorization request. "scope" is required but drops texts it does not
// know.
#pragma once

#include "core/model/core_record.h"
#include "core/model/seeded_pkce_additional_parameters.h"
#include "core/model/seeded_pkce_code_challenge_method_enum.h"
#include "core/model/seeded_pkce_connection_enum.h"
#include "core/model/seeded_pkce_prompt_enum.h"
#include "core/model/seeded_pkce_response_mode_enum.h"
#include "core/model/seeded_pkce_response_type_enum.h"
#include "core/model/seeded_pkce_scope_enum.h"
#include "core/model/seeded_pkce_screen_hint_enum.h"

namespace kalvex::core {

// Seven members are Required (response type, state, nonce, code challenge and its method, scope,
// client id), and the other ten are optional.
struct SeededPKCE {
  record::Required<SeededPKCEResponseTypeEnum> responseType;
  // state and nonce are Required free strings that nothing in this record generates, so the caller
  // supplies both.
  record::Required<std::string> state;
  record::Required<std::string> nonce;
  std::optional<std::string> redirectUri;
  // codeChallenge is stored exactly as given; its method, from a one-member table, can only be
  // S256.
  record::Required<std::string> codeChallenge;
  record::Required<SeededPKCECodeChallengeMethodEnum> codeChallengeMethod;
  std::optional<std::string> domain;
  std::optional<std::string> audience;
  std::optional<SeededPKCEScreenHintEnum> screenHint;
  std::optional<SeededPKCEPromptEnum> prompt;
  std::optional<std::string> organization;
  std::optional<std::string> invitation;
  // The empty-vector default gives a default-constructed request a present, empty scope list.
  // Because unknown texts are dropped, an input holding only unknown scopes also ends as this
  // empty list.
  record::Required<std::vector<SeededPKCEScopeEnum>> scope = std::vector<SeededPKCEScopeEnum>{};
  record::Required<std::string> clientId;
  std::optional<SeededPKCEConnectionEnum> connection;
  // ADDITIONAL_PARAMETERS keeps its upper-case spelling as both member and key, making it the only
  // key here not in snake_case.
  std::optional<SeededPKCEADDITIONALPARAMETERS> ADDITIONAL_PARAMETERS;
  std::optional<SeededPKCEResponseModeEnum> responseMode;

  static constexpr std::string_view kTypeName = "SeededPKCE";
  static constexpr auto fields() {
    // Every single enum member is read with kStrictEnumString, while scope, a list of enums, has
    // no flag. The second strings give the camelCase member name where the key is snake_case. An
    // empty second string only holds the place before a flag, as for prompt and connection.
    return std::tuple{
        record::field(&SeededPKCE::responseType, "response_type", "responseType",
                      record::kStrictEnumString),
        record::field(&SeededPKCE::state, "state"),
        record::field(&SeededPKCE::nonce, "nonce"),
        record::field(&SeededPKCE::redirectUri, "redirect_uri", "redirectUri"),
        record::field(&SeededPKCE::codeChallenge, "code_challenge", "codeChallenge"),
        record::field(&SeededPKCE::codeChallengeMethod, "code_challenge_method",
                      "codeChallengeMethod", record::kStrictEnumString),
        record::field(&SeededPKCE::domain, "domain"),
        record::field(&SeededPKCE::audience, "audience"),
        record::field(&SeededPKCE::screenHint, "screen_hint", "screenHint",
                      record::kStrictEnumString),
        record::field(&SeededPKCE::prompt, "prompt", "", record::kStrictEnumString),
        record::field(&SeededPKCE::organization, "organization"),
        record::field(&SeededPKCE::invitation, "invitation"),
        record::field(&SeededPKCE::scope, "scope"),
        record::field(&SeededPKCE::clientId, "client_id", "clientId"),
        record::field(&SeededPKCE::connection, "connection", "", record::kStrictEnumString),
        record::field(&SeededPKCE::ADDITIONAL_PARAMETERS, "ADDITIONAL_PARAMETERS"),
        record::field(&SeededPKCE::responseMode, "response_mode", "responseMode",
                      record::kStrictEnumString),
    };
  }
};

}  // namespace kalvex::core

// The four single-row sign-in tables (row id 0). Secret columns are sealed at rest and masked
// in the text form; enumerations are stored as bare wire strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "database/column.h"

namespace kalvex::database {

// One shared options value marks a column secret. Columns built without it, such as method or
// grant_type, are stored and shown as plain text.
inline const ColumnOptions kSecret{.secret = true};

struct MoorPKCEChallenge {
  // Defaults to 0, so a default-constructed row already carries the one id these tables use.
  int64_t id = 0;
  std::string state;
  std::string nonce;
  std::string challenge;
  // Apart from id, this is the only column of this row passed without kSecret.
  std::string method;
  std::string verifier;

  static constexpr std::string_view kRowName = "MoorPKCEChallenge";
  static constexpr std::string_view kTableName = "moor_p_k_c_e_challenges";
  // A function-local static: the tuple is built on the first call and shared by every later call.
  // Its order is the order in which the columns are walked.
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorPKCEChallenge::id, "id"),
                                     column(&MoorPKCEChallenge::state, "state", kSecret),
                                     column(&MoorPKCEChallenge::nonce, "nonce", kSecret),
                                     column(&MoorPKCEChallenge::challenge, "challenge", kSecret),
                                     column(&MoorPKCEChallenge::method, "method"),
                                     column(&MoorPKCEChallenge::verifier, "verifier", kSecret)};
    return c;
  }
};

struct MoorPKCECode {
  int64_t id = 0;
  std::string code;
  std::string state;

  static constexpr std::string_view kRowName = "MoorPKCECode";
  static constexpr std::string_view kTableName = "moor_p_k_c_e_codes";
  static const auto& columns() {
    // Both code and state are passed kSecret, so this row has no unsealed column besides id.
    static const auto c = std::tuple{column(&MoorPKCECode::id, "id"), column(&MoorPKCECode::code, "code", kSecret),
                                     column(&MoorPKCECode::state, "state", kSecret)};
    return c;
  }
};

struct MoorPKCETokenizer {
  int64_t id = 0;
  // Kept unsealed, while client_id, code and code_verifier beside it are sealed.
  std::string grant_type;
  std::string client_id;
  std::string code;
  std::string code_verifier;
  // The one optional member of the four sign-in rows; every other member holds a plain value.
  std::optional<std::string> redirect_uri;

  static constexpr std::string_view kRowName = "MoorPKCETokenizer";
  static constexpr std::string_view kTableName = "moor_p_k_c_e_tokenizers";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorPKCETokenizer::id, "id"),
                                     column(&MoorPKCETokenizer::grant_type, "grant_type"),
                                     column(&MoorPKCETokenizer::client_id, "client_id", kSecret),
                                     column(&MoorPKCETokenizer::code, "code", kSecret),
                                     column(&MoorPKCETokenizer::code_verifier, "code_verifier", kSecret),
                                     column(&MoorPKCETokenizer::redirect_uri, "redirect_uri")};
    return c;
  }
};

// Of its seven columns, access_token, id_token and refresh_token are sealed; scope and token_type
// stay plain.
struct MoorOAuthToken {
  int64_t id = 0;
  std::string access_token;
  std::string scope;
  std::string token_type;
  // A count held as int64_t that defaults to 0, stored without options, like scope and token_type.
  int64_t expires_in = 0;
  std::string id_token;
  std::string refresh_token;

  static constexpr std::string_view kRowName = "MoorOAuthToken";
  static constexpr std::string_view kTableName = "moor_o_auth_tokens";
  static const auto& columns() {
    static const auto c = std::tuple{column(&MoorOAuthToken::id, "id"),
                                     column(&MoorOAuthToken::access_token, "access_token", kSecret),
                                     column(&MoorOAuthToken::scope, "scope"),
                                     column(&MoorOAuthToken::token_type, "token_type"),
                                     column(&MoorOAuthToken::expires_in, "expires_in"),
                                     column(&MoorOAuthToken::id_token, "id_token", kSecret),
                                     column(&MoorOAuthToken::refresh_token, "refresh_token", kSecret)};
    return c;
  }
};

}  // namespace kalvex::database

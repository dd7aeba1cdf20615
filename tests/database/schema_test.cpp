/*
 * Checks that schemaStatements() returns the 22 CREATE TABLE statements in a fixed order, each
 * equal byte for byte to its entry in kExpected. It also checks that createTableSql<MoorFragment>
 * writes the table name it is given into the statement. kExpected holds each statement's text
 * keyed by table name, and kCreationOrder says which key belongs at each position. The first test
 * walks both side by side.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "database/schema.h"

namespace kalvex::database {
namespace {

// The table definitions a new store gets, as written into the file.
const std::map<std::string, std::string> kExpected = {
    {"moor_assets",
     "CREATE TABLE IF NOT EXISTS moor_assets (id TEXT NOT NULL, name TEXT NOT NULL, creator TEXT NOT NULL, preview "
     "TEXT NOT NULL, original TEXT NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, synced INTEGER NULL, "
     "deleted INTEGER NULL, description TEXT NULL, share TEXT NULL, mechanism TEXT NULL DEFAULT '\"MANUAL\"', "
     "interacted INTEGER NULL, PRIMARY KEY (id));"},
    {"moor_formats",
     "CREATE TABLE IF NOT EXISTS moor_formats (id TEXT NOT NULL, creator TEXT NOT NULL, classification TEXT NOT NULL, "
     "icon TEXT NULL, role TEXT NOT NULL, ext TEXT NOT NULL, application TEXT NOT NULL, asset TEXT NOT NULL, bytes "
     "INTEGER NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, synced INTEGER NULL, deleted INTEGER NULL, "
     "cloud TEXT NULL, fragment TEXT NULL, file TEXT NULL, analysis TEXT NULL, PRIMARY KEY (id));"},
    {"moor_applications",
     "CREATE TABLE IF NOT EXISTS moor_applications (id TEXT NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL, "
     "platform TEXT NOT NULL, onboarded INTEGER NOT NULL DEFAULT 0 CHECK (onboarded IN (0, 1)), privacy TEXT NULL "
     "DEFAULT '\"OPEN\"', PRIMARY KEY (id));"},
    {"moor_sessions",
     "CREATE TABLE IF NOT EXISTS moor_sessions (id TEXT NOT NULL, opened INTEGER NOT NULL, closed INTEGER NULL, "
     "PRIMARY KEY (id));"},
    {"moor_p_k_c_e_challenges",
     "CREATE TABLE IF NOT EXISTS moor_p_k_c_e_challenges (id INTEGER NOT NULL, state TEXT NOT NULL, nonce TEXT NOT "
     "NULL, challenge TEXT NOT NULL, method TEXT NOT NULL, verifier TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_p_k_c_e_codes",
     "CREATE TABLE IF NOT EXISTS moor_p_k_c_e_codes (id INTEGER NOT NULL, code TEXT NOT NULL, state TEXT NOT NULL, "
     "PRIMARY KEY (id));"},
    {"moor_users",
     "CREATE TABLE IF NOT EXISTS moor_users (id TEXT NOT NULL, name TEXT NULL, picture TEXT NULL, email TEXT NULL, "
     "created_at INTEGER NULL, email_verified INTEGER NULL CHECK (email_verified IN (0, 1)), family_name TEXT NULL, "
     "given_name TEXT NULL, identities TEXT NULL, nickname TEXT NULL, updated_at INTEGER NULL, username TEXT NULL, "
     "user_metadata TEXT NULL, locale TEXT NULL, user_id TEXT NULL, last_ip TEXT NULL, last_login INTEGER NULL, "
     "logins_count INTEGER NULL, blocked_for TEXT NULL, guardian_authenticators TEXT NULL, aesthetics TEXT NOT NULL "
     "DEFAULT '{\"theme\":{\"dark\":true},\"font\":{\"size\":16}}', PRIMARY KEY (id));"},
    {"moor_o_auth_tokens",
     "CREATE TABLE IF NOT EXISTS moor_o_auth_tokens (id INTEGER NOT NULL, access_token TEXT NOT NULL, scope TEXT NOT "
     "NULL, token_type TEXT NOT NULL, expires_in INTEGER NOT NULL, id_token TEXT NOT NULL, refresh_token TEXT NOT "
     "NULL, PRIMARY KEY (id));"},
    {"moor_p_k_c_e_tokenizers",
     "CREATE TABLE IF NOT EXISTS moor_p_k_c_e_tokenizers (id INTEGER NOT NULL, grant_type TEXT NOT NULL, client_id "
     "TEXT NOT NULL, code TEXT NOT NULL, code_verifier TEXT NOT NULL, redirect_uri TEXT NULL, PRIMARY KEY (id));"},
    {"moor_current_users",
     "CREATE TABLE IF NOT EXISTS moor_current_users (id INTEGER NOT NULL, uid TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_fragments", "CREATE TABLE IF NOT EXISTS moor_fragments (id TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_files", "CREATE TABLE IF NOT EXISTS moor_files (id TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_jetbrains_metas",
     "CREATE TABLE IF NOT EXISTS moor_jetbrains_metas (id TEXT NOT NULL, project_name TEXT NOT NULL, filename TEXT NOT "
     "NULL, extension TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_ultra_suite_metas",
     "CREATE TABLE IF NOT EXISTS moor_ultra_suite_metas (id TEXT NOT NULL, name TEXT NULL, ext TEXT NULL, PRIMARY KEY "
     "(id));"},
    {"moor_format_metrics",
     "CREATE TABLE IF NOT EXISTS moor_format_metrics (id TEXT NOT NULL, generic TEXT NOT NULL, specific TEXT NOT NULL, "
     "identifiers TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_shares",
     "CREATE TABLE IF NOT EXISTS moor_shares (id TEXT NOT NULL, asset TEXT NOT NULL, user TEXT NOT NULL, link TEXT NOT "
     "NULL, PRIMARY KEY (id));"},
    {"moor_code_analyses",
     "CREATE TABLE IF NOT EXISTS moor_code_analyses (id TEXT NOT NULL, analysis TEXT NOT NULL, tokenized TEXT NULL, "
     "language TEXT NULL, type TEXT NOT NULL, prediction TEXT NULL, similarity TEXT NULL, top5_colors TEXT NULL, "
     "top5_sorted TEXT NULL, PRIMARY KEY (id));"},
    {"moor_analyses",
     "CREATE TABLE IF NOT EXISTS moor_analyses (id TEXT NOT NULL, code TEXT NULL, image TEXT NULL, format TEXT NOT "
     "NULL, PRIMARY KEY (id));"},
    {"moor_image_analyses",
     "CREATE TABLE IF NOT EXISTS moor_image_analyses (id TEXT NOT NULL, analysis TEXT NOT NULL, ocr TEXT NULL, PRIMARY "
     "KEY (id));"},
    {"moor_ocr_analyses",
     "CREATE TABLE IF NOT EXISTS moor_ocr_analyses (id TEXT NOT NULL, image TEXT NOT NULL, raw TEXT NOT NULL, hocr "
     "TEXT NOT NULL, version TEXT NOT NULL, PRIMARY KEY (id));"},
    {"moor_websites",
     "CREATE TABLE IF NOT EXISTS moor_websites (id TEXT NOT NULL, asset TEXT NOT NULL, url TEXT NOT NULL, name TEXT "
     "NOT NULL, mechanism TEXT NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, format TEXT NULL, deleted "
     "INTEGER NULL, PRIMARY KEY (id));"},
    {"moor_tags",
     "CREATE TABLE IF NOT EXISTS moor_tags (id TEXT NOT NULL, tag_text TEXT NOT NULL, mechanism TEXT NOT NULL, asset "
     "TEXT NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, format TEXT NULL, deleted INTEGER NULL, "
     "PRIMARY KEY (id));"},
};

// The order schemaStatements() must follow. kExpected is a std::map, so it iterates in name order
// and cannot supply this order itself. Each name here must be a key of kExpected; otherwise
// kExpected.at throws std::out_of_range and gtest reports the test as failed. The list has 22
// names, matching the size the test asserts.
const std::vector<std::string> kCreationOrder = {
    "moor_assets",         "moor_formats",      "moor_applications",      "moor_sessions",
    "moor_p_k_c_e_challenges", "moor_p_k_c_e_codes", "moor_users",         "moor_o_auth_tokens",
    "moor_p_k_c_e_tokenizers", "moor_current_users", "moor_fragments",     "moor_files",
    "moor_jetbrains_metas", "moor_ultra_suite_metas", "moor_format_metrics", "moor_shares",
    "moor_code_analyses",   "moor_analyses",     "moor_image_analyses",    "moor_ocr_analyses",
    "moor_websites",        "moor_tags"};

// The statement count and position are both part of the check, so a table that is right but in the
// wrong place still fails.
TEST(Schema, EveryTableDefinitionInCreationOrder) {
  auto statements = schemaStatements();
  // ASSERT_EQ ends the test at once when the count differs. This keeps the loop from indexing
  // kCreationOrder past its 22 names when schemaStatements() returns more.
  ASSERT_EQ(statements.size(), 22u);
  for (size_t i = 0; i < statements.size(); ++i) {
    // Adds the table name to any failure inside this iteration, so a mismatch names the table
    // rather than only an index.
    SCOPED_TRACE(kCreationOrder[i]);
    // Exact string equality: any difference in spacing, column order, NULL/NOT NULL, CHECK clause
    // or DEFAULT text fails. For example, at i = 0 the name is "moor_assets", so statements[0]
    // must equal that map entry in full.
    EXPECT_EQ(statements[i], kExpected.at(kCreationOrder[i]));
  }
}

// The name argument replaces "moor_fragments" in the statement. Everything else must stay
// identical to the moor_fragments entry of kExpected: the same single id column and primary key.
TEST(Schema, TheRebuildCopyCarriesItsOwnName) {
  EXPECT_EQ(createTableSql<MoorFragment>("tmp_for_copy_moor_fragments"),
            "CREATE TABLE IF NOT EXISTS tmp_for_copy_moor_fragments (id TEXT NOT NULL, PRIMARY KEY (id));");
}

}  // namespace
}  // namespace kalvex::database

/*
 * Maps a language's display name to its extension string by a linear scan of one fixed table.
 */
#include "database/language_ext.h"

#include <array>
#include <utility>

namespace kalvex::storage {

std::string_view convertStringToExt(std::string_view name) {
  // The array's declared size must equal the number of entries listed.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTable{{
      {"Batchfile", "bat"}, {"CoffeeScript", "coffee"}, {"C", "c"},         {"C#", "cc"},       {"C++", "cpp"},
      {"CSS", "css"},       {"Dart", "dart"},           {"Erlang", "erl"},  {"Haskell", "hs"},  {"HTML", "html"},
      {"Java", "java"},     {"JavaScript", "js"},       {"Lua", "lua"},     {"Markdown", "md"}, {"Matlab", "matlab"},
      {"Objective-C", "m"}, {"PowerShell", "ps1"},      {"Perl", "pl"},     {"PHP", "php"},     {"Python", "py"},
      {"Go", "go"},         {"R", "r"},                 {"Ruby", "rb"},     {"Rust", "rs"},     {"Scala", "scala"},
      {"SQL", "sql"},       {"Shell", "sh"},            {"Swift", "swift"}, {"TeX", "tex"},     {"TypeScript", "ts"},
  }};
  for (const auto& [n, ext] : kTable) {
    // The match is exact and case-sensitive, so "python" finds no entry.
    if (n == name) return ext;
  }
  // Any unlisted name falls back to "js", the same as JavaScript's entry.
  return "js";
}

}  // namespace kalvex::storage

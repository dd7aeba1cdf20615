/*
 * Maps a language's display name to its extension wire string by a linear scan of a fixed table.
 */
#include "facades/package/language_names.h"

#include <array>
#include <utility>

namespace kalvex::storage {
namespace {

// In table order: the first match wins. "C#" maps to "cc", not "cs", as stored data expects.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kNames{{
    {"Batchfile", "bat"}, {"CoffeeScript", "coffee"}, {"C", "c"},        {"C#", "cc"},
    {"C++", "cpp"},       {"CSS", "css"},             {"Dart", "dart"},  {"Erlang", "erl"},
    {"Haskell", "hs"},    {"HTML", "html"},           {"Java", "java"},  {"JavaScript", "js"},
    {"Lua", "lua"},       {"Markdown", "md"},         {"Matlab", "matlab"}, {"Objective-C", "m"},
    {"PowerShell", "ps1"}, {"Perl", "pl"},            {"PHP", "php"},    {"Python", "py"},
    {"Go", "go"},         {"R", "r"},                 {"Ruby", "rb"},    {"Rust", "rs"},
    {"Scala", "scala"},   {"SQL", "sql"},             {"Shell", "sh"},   {"Swift", "swift"},
    {"TeX", "tex"},       {"TypeScript", "ts"},
}};

}  // namespace

std::string_view storageLanguageExtWire(std::string_view displayName) {
  for (const auto& [name, wire] : kNames) {
    // The match is exact and case-sensitive: "Python" gives "py", while "python" or "Kotlin" falls
    // through.
    if (name == displayName) return wire;
  }
  // Any name not in the table falls back to the JavaScript extension.
  return "js";
}

}  // namespace kalvex::storage

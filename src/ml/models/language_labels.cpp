/*
 * Maps a model output label to its display name by a linear search of a fixed table. The table
 * also holds "txt", which is not among kLanguageLabels.
 */
#include "ml/models/language_labels.h"

#include <utility>

namespace kalvex::ml {

std::string convertExtToString(std::string_view label) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"bat", "BatchFile"}, {"c", "C"},          {"cc", "C#"},      {"cpp", "C++"},         {"css", "CSS"},
      {"coffee", "CoffeeScript"}, {"dart", "Dart"}, {"erl", "Erlang"}, {"go", "Go"},       {"html", "HTML"},
      {"hs", "Haskell"},    {"java", "Java"},    {"js", "JavaScript"}, {"lua", "Lua"},      {"md", "Markdown"},
      {"matlab", "Matlab"}, {"m", "ObjectiveC"}, {"php", "PHP"},    {"pl", "Perl"},         {"ps1", "PowerShell"},
      {"py", "Python"},     {"r", "R"},          {"rb", "Ruby"},    {"rs", "Rust"},         {"sql", "SQL"},
      {"scala", "Scala"},   {"sh", "Shell"},     {"swift", "Swift"}, {"tex", "TEX"},        {"ts", "TypeScript"},
      {"txt", "Text"},
  };
  for (const auto& [key, name] : kNames) {
    if (key == label) return std::string(name);
  }
  // A label missing from the table comes back as "js" itself, not as "JavaScript".
  return "js";
}

}  // namespace kalvex::ml

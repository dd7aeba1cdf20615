// The language model's 30 output labels, in output order (the order of the distribution
// record), and their display names.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalvex::ml {

inline constexpr std::array<std::string_view, 30> kLanguageLabels = {
    "bat", "c",      "cc", "cpp", "css", "coffee", "dart", "erl", "go", "html", "hs",    "java", "js",    "lua", "md",
    "matlab", "m", "php", "pl", "ps1", "py",     "r",    "rb",  "rs", "sql",  "scala", "sh",   "swift", "tex", "ts"};

// "py" -> "Python", "cc" -> "C#", "m" -> "ObjectiveC", "txt" -> "Text"; any other text -> "js".
std::string convertExtToString(std::string_view label);

}  // namespace kalvex::ml

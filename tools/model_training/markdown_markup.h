// Whether a piece of Markdown carries its marks (headings, lists, links, emphasis, inline code,
// code fences, tables) or is plain prose that reads the same as text. A user who saves the first
// has saved Markdown; the second is text whatever file it came from.
#pragma once

#include <regex>
#include <string>
#include <string_view>

namespace model_training {

inline bool lineHasMarkdownMarkup(const std::string& line) {
  // Block quotes are left out: mail quotes the same way.
  static const std::regex kMarks(
      R"(^ {0,3}#{1,6} \S)"                 // ATX heading
      R"(|^ {0,3}(=+|-{3,}) *$)"            // setext underline, rule
      R"(|^ *([-*+]|\d{1,3}[.)]) +\S)"      // list item
      R"(|!?\[[^\]]+\]\([^)\s]+[^)]*\))"    // link, image
      R"(|^ {0,3}\[[^\]]+\]: +\S)"          // link reference
      R"(|(\*\*|__)\S[^*_]*\S?(\*\*|__))"   // strong
      R"(|`[^`]+`)"                         // inline code
      R"(|^ {0,3}(```|~~~))"                // code fence
      R"(|^ *\|.*\| *$)",                   // table row
      std::regex::ECMAScript | std::regex::optimize);
  return std::regex_search(line, kMarks);
}

// A snippet counts as marked up when one of its lines is.
inline bool hasMarkdownMarkup(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (lineHasMarkdownMarkup(std::string(text.substr(start, end - start)))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace model_training

// Whether a window of prose is plain prose, or carries marks (Markdown, reStructuredText,
// Texinfo) or examples (a command, a call, a declaration) among its sentences. Manuals hold
// many of the second kind; a user who selects `$ seq 3 | sed N` out of one has saved code.
#pragma once

#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "markdown_markup.h"

namespace model_training {

namespace detail {

inline bool isWordByte(unsigned char c) { return std::isalpha(c) || c >= 0x80; }

// A word as prose writes it: letters (any non-ASCII byte counts as one), perhaps one apostrophe
// inside, wrapped in quotes or brackets and followed by punctuation.
inline bool isProseWord(std::string_view token) {
  auto opens = [](char c) { return c == '"' || c == '\'' || c == '('; };
  auto closes = [](char c) { return c == '"' || c == '\'' || c == ')' || c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?'; };
  while (!token.empty() && opens(token.front())) token.remove_prefix(1);
  while (!token.empty() && closes(token.back())) token.remove_suffix(1);
  if (token.empty() || token.back() == '\'') return false;
  int apostrophes = 0;
  for (char c : token) {
    if (c == '\'' ? ++apostrophes > 1 : !isWordByte(static_cast<unsigned char>(c))) return false;
  }
  return isWordByte(static_cast<unsigned char>(token.front()));
}

}  // namespace detail

// reStructuredText (directives, literals, roles, section underlines) and Texinfo (@-commands).
inline bool lineHasDocumentMarkup(const std::string& line) {
  static const std::regex kMarks(R"(^\.\. |``[^`]+``|:\w+:`|^\s*@\w+|^[*=~^-]{4,}\s*$)", std::regex::ECMAScript | std::regex::optimize);
  return std::regex_search(line, kMarks);
}

// An example carries the syntax of code (a call, a pipe, an assignment, a block, a prompt, a
// tag, a variable) and fewer than six in ten of its words read as prose.
inline bool lineIsExample(const std::string& line) {
  static const std::regex kSyntax(
      R"(\w\(|\)\s*;|[{}]|\|\s*-?\w)"       // call, statement end, block, pipe
      R"(|^\s*[$%#>] \w)"                    // prompt
      R"(|\w\s*:?=\s*\S|::|->|=>|;\s*$)"     // assignment, scope, arrow, statement
      R"(|^\s*#\s*(include|define|!))"       // preprocessor, shebang
      R"(|</?[a-zA-Z]+[^>]*>)"               // tag
      R"(|\$\w|\$\(|\\\w+\{|^\s*-{1,2}\w)",  // variable, substitution, TeX command, option
      std::regex::ECMAScript | std::regex::optimize);
  if (!std::regex_search(line, kSyntax)) return false;
  std::istringstream tokens(line);
  int all = 0, words = 0;
  for (std::string token; tokens >> token; ++all) words += detail::isProseWord(token);
  return words * 10 < all * 6;
}

inline bool isPlainProse(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (lineHasMarkdownMarkup(line) || lineHasDocumentMarkup(line) || lineIsExample(line)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace model_training

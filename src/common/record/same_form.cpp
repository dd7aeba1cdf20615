/*
 * Finds where one JSON value ends in a text by scanning characters, not parsing. Strings end at an
 * unescaped quote, objects and lists at the bracket that closes the first one, and other values at
 * the next comma or closing bracket. Text that ends too early throws std::logic_error.
 */
#include "common/record/same_form.h"

#include <cstring>

namespace kalvex::record::same_form {

namespace {

// Where the string whose opening quote is at `at` ends, past its closing quote.
size_t stringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size();) {
    const void* hit = std::memchr(text.data() + i, '"', text.size() - i);
    if (!hit) break;
    const size_t quote = static_cast<const char*>(hit) - text.data();
    // Counts backslashes just before the quote, never past the opening quote: with two the quote
    // closes the string, with one it is escaped.
    size_t backslashes = 0;
    while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    i = quote + 1;
  }
  throw std::logic_error("A JSON text holds a string that does not end");
}

}  // namespace

size_t valueEnd(std::string_view text, size_t at) {
  if (at >= text.size()) throw std::logic_error("A JSON text ends where a value should be");
  if (text[at] == '"') return stringEnd(text, at);
  if (text[at] == '{' || text[at] == '[') {
    size_t depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        // Skips strings whole so brackets inside them are not counted; the -1 offsets the loop's
        // ++i.
        i = stringEnd(text, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    throw std::logic_error("A JSON text holds an object or list that does not end");
  }
  // A number, true, false or null: up to what follows it.
  size_t i = at;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
  return i;
}

}  // namespace kalvex::record::same_form

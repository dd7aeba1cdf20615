/*
 * Decodes in a single pass, copying ordinary bytes and turning each valid escape into one byte.
 */
#include "common/percent_decoding.h"

namespace kalvex {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text, bool plusAsBlank, MalformedEscape malformed) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must lie inside the text. For "%2F" at i = 0 the size is 3 and 2 < 3 holds, so
      // high = 2 and low = 15, giving byte 47.
      const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
      } else if (malformed == MalformedEscape::kKept) {
        // Only the "%" is written here; the characters after it are read as usual on later passes.
        out += '%';
      } else {
        return std::nullopt;
      }
    } else if (plusAsBlank && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kalvex

#include "common/record/json_text.h"

#include <charconv>
#include <cmath>

#include "common/utf8.h"

namespace kalvex::record {

namespace {

// Whether a byte is written other than as itself: quote, backslash, control bytes, and the
// bytes of non-ASCII characters (which are checked, then copied).
constexpr bool needsCare(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

void appendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\t': out.append("\\t"); return;
    case '\n': out.append("\\n"); return;
    case '\f': out.append("\\f"); return;
    case '\r': out.append("\\r"); return;
    default: {
      const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(unicode, sizeof unicode);
    }
  }
}

}  // namespace

void appendJsonString(std::string_view text, std::string& out) {
  size_t plain = 0;  // start of the run not yet copied
  bool checkedUtf8 = false;
  out.push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needsCare(c)) continue;
    if (c >= 0x80) {
      if (!checkedUtf8) {
        if (!isValidUtf8(text)) {
          // The tree's writer gives the error (or the text, should it take what we refuse).
          out.resize(out.size() - 1);
          out.append(Json(std::string(text)).dump());
          return;
        }
        checkedUtf8 = true;
      }
      continue;  // copied with its run: no character from U+0080 up is escaped
    }
    out.append(text.data() + plain, i - plain);
    appendEscaped(c, out);
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

size_t jsonStringLength(std::string_view text) {
  size_t length = 2;
  bool wide = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!needsCare(c)) {
      ++length;
    } else if (c >= 0x80) {
      wide = true;
      ++length;
    } else if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      length += 2;
    } else {
      length += 6;
    }
  }
  if (wide && !isValidUtf8(text)) {
    std::string written;
    appendJsonString(text, written);
    return written.size();
  }
  return length;
}

void appendJsonNumber(int64_t value, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendJsonNumber(double value, std::string& out) {
  if (!std::isfinite(value)) throw FormatError("Cannot write a NaN or infinite number as JSON");
  // The digits dumpJson writes, from the function it writes them with: a tree and its writer
  // for each number were most of a code analysis's text.
  char digits[64];
  const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace kalvex::record

/*
 * Percent-encodes text byte by byte, keeping only a fixed set of ASCII characters. It also
 * resolves dot segments by walking a path's slash-separated segments on a stack.
 */
#include "core/api/url_encoding.h"

#include <cctype>
#include <vector>

namespace kalvex::core {

namespace {

bool keptInComponent(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
         c == '\'' || c == '(' || c == ')';
}

std::string percentEncode(std::string_view text, bool blankAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Bytes at or above 0x80 skip the isalnum test and are always escaped; for example, 0xC3
    // becomes "%C3" because 0xC3 >> 4 = 12 gives 'C' and 0xC3 & 15 = 3 gives '3'.
    if (c < 0x80 && keptInComponent(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string encodeComponent(std::string_view text) { return percentEncode(text, false); }

std::string encodePathSegment(std::string_view text) {
  // encodeComponent keeps '.', so without this check these two segments would pass through
  // unchanged.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return encodeComponent(text);
}

std::string encodeQueryComponent(std::string_view text) { return percentEncode(text, true); }

std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  bool absolute = !path.empty() && path.front() == '/';
  if (absolute) pos = 1;
  bool trailingSlash = false;
  // Using <= lets a trailing slash produce one final empty segment, so "/a/" joins back as "/a/".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string_view seg = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    bool last = slash == std::string_view::npos;
    trailingSlash = false;
    if (seg == ".") {
      trailingSlash = last;
    } else if (seg == "..") {
      // A ".." at the root is dropped, so "/../x" gives "/x".
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      out.push_back(seg);
    }
    if (last) break;
    pos = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  // A final "." or ".." keeps a trailing slash: "/a/b/../c/." gives "/a/c/", while "/." stays "/".
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace kalvex::core

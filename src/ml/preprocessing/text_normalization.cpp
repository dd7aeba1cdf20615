/*
 * Converts between UTF-8 and UTF-16 with ICU, substituting U+FFFD for bad sequences. It normalizes
 * text by splitting at line feeds, trimming each line, lower-casing it with ICU's root mapping and
 * joining the lines with one space. removeWhitespaceAndLower does this to a whole text at once.
 * NormalizedPieces::next produces the same result piece by piece, carrying its position and line
 * flags between calls, and normalizedPrefix pulls pieces only until it has enough units.
 */
#include "ml/preprocessing/text_normalization.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <stdexcept>

namespace kalvex::ml {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

}  // namespace

std::u16string toUtf16(std::string_view text) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("UTF-8 conversion failed: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string toUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // A surrogate pair is two units and encodes to 4 bytes, which is under the 6 reserved. A lone
  // surrogate becomes U+FFFD, which takes 3 bytes.
  std::string out(text.size() * 3, '\0');  // at most 3 bytes per UTF-16 unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("UTF-16 conversion failed: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool isWhiteSpace(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::u16string_view trimWhiteSpace(std::u16string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isWhiteSpace(text[start])) ++start;
  while (end > start && isWhiteSpace(text[end - 1])) --end;
  return text.substr(start, end - start);
}

namespace {

// The buffer starts with 16 spare units because the full mapping can lengthen text; for example,
// U+0130 lower-cases to two units. If that is still too small, ICU reports the needed length and
// the second attempt uses exactly that size.
std::u16string toLower(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out(text.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-independent mapping.
    int32_t length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("lower-casing failed: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  throw std::runtime_error("lower-casing failed");
}

}  // namespace

// Every line feed adds a separator even when a line trims to nothing: "  Ab \n\nCd" becomes "ab
// cd", and "a\n" becomes "a " with a trailing space.
std::u16string removeWhitespaceAndLower(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(u'\n', start);
    auto line = text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (start != 0) out += u' ';
    out += toLower(trimWhiteSpace(line));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string removeWhitespaceAndLower(std::string_view text) { return toUtf8(removeWhitespaceAndLower(toUtf16(text))); }

}  // namespace kalvex::ml

namespace kalvex::ml {
namespace {

// A line longer than this many bytes is handed out in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

bool isAsciiLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Each call appends one piece: either from at_ to the line end, or, for a long line, up to the
// first cut at or after at_ + kPieceBytes between two ASCII letters or digits. A line of 100000
// letters yields 65536 bytes and then 34464, while a long line without such a pair stays whole.
// Blanks are trimmed only at a real line start or end, and pieces of one line join without a
// space.
bool NormalizedPieces::next(std::u16string& out) {
  if (done_) return false;
  const std::size_t newline = text_.find('\n', at_);
  const std::size_t lineEnd = newline == std::string_view::npos ? text_.size() : newline;
  // Two ASCII letters or digits around the cut: no UTF-8 sequence spans it, no blank to trim
  // lies at it, and a sigma's context (case-ignorable characters up to a cased one) stops at them.
  std::size_t end = lineEnd;
  for (std::size_t cut = at_ + kPieceBytes; cut < lineEnd; ++cut) {
    if (isAsciiLetterOrDigit(text_[cut - 1]) && isAsciiLetterOrDigit(text_[cut])) {
      end = cut;
      break;
    }
  }
  const std::u16string piece = toUtf16(text_.substr(at_, end - at_));
  std::u16string_view kept = piece;
  if (lineStart_) {
    while (!kept.empty() && isWhiteSpace(kept.front())) kept.remove_prefix(1);
  }
  if (end == lineEnd) {
    while (!kept.empty() && isWhiteSpace(kept.back())) kept.remove_suffix(1);
  }
  if (lineStart_ && !firstLine_) out += u' ';
  out += toLower(kept);
  // For text ending in a line feed, the last call handles the empty final line and appends only
  // its separating space.
  if (end < lineEnd) {
    at_ = end;
    lineStart_ = false;
  } else if (newline == std::string_view::npos) {
    done_ = true;
  } else {
    at_ = newline + 1;
    lineStart_ = true;
    firstLine_ = false;
  }
  return true;
}

// Pieces are normalized whole and the excess is cut off afterwards. A units value of 0 returns an
// empty string without reading any piece.
std::u16string normalizedPrefix(std::string_view text, std::size_t units) {
  NormalizedPieces pieces(text);
  std::u16string out;
  while (out.size() < units && pieces.next(out)) {
  }
  if (out.size() > units) out.resize(units);
  return out;
}

}  // namespace kalvex::ml

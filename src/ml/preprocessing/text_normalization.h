// Text normalization shared by both classifiers. Lengths and positions are UTF-16 code units,
// so texts are converted once at the boundary (malformed UTF-8 becomes U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace kalvex::ml {

std::u16string toUtf16(std::string_view text);
// Lone surrogates (an n-gram can cut a pair) become U+FFFD.
std::string toUtf8(std::u16string_view text);

// Tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and U+FEFF.
bool isWhiteSpace(char16_t c);
std::u16string_view trimWhiteSpace(std::u16string_view text);

// Splits at line feeds, trims each line, lower-cases it (language-independent full mapping)
// and joins the lines with one blank.
std::u16string removeWhitespaceAndLower(std::u16string_view text);
std::string removeWhitespaceAndLower(std::string_view text);

// The normalized form of a UTF-8 text (removeWhitespaceAndLower of its UTF-16 form), handed out a
// piece at a time, so that a long text is never held whole in UTF-16 or normalized. Lines are
// pieces of their own; a long line is cut between two ASCII letters or digits, where neither the
// UTF-8 decoding, the trimming nor the lower-casing (a final sigma looks at its neighbours) can
// tell the pieces from the whole line.
class NormalizedPieces {
 public:
  explicit NormalizedPieces(std::string_view text) : text_(text) {}
  // Appends the next piece to `out`; false once the whole text has been handed out.
  bool next(std::u16string& out);

 private:
  std::string_view text_;
  std::size_t at_ = 0;        // where the next piece starts
  bool lineStart_ = true;     // `at_` is at the start of a line
  bool firstLine_ = true;
  bool done_ = false;
};

// The first `units` UTF-16 units of the normalized text (all of it when it is shorter).
std::u16string normalizedPrefix(std::string_view text, std::size_t units);

}  // namespace kalvex::ml

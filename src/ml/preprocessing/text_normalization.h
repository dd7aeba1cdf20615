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

}  // namespace kalvex::ml

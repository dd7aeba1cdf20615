// Reading "%XX" escapes back into bytes, for path segments and form fields alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvex {

// `text` with each "%XX" (two hexadecimal digits, either case) turned into its byte, and with
// "+" read as a blank when `plusAsBlank` (form fields; in a path "+" is itself). Nothing when an
// escape is malformed: a "%" not followed by two hexadecimal digits.
std::optional<std::string> percentDecoded(std::string_view text, bool plusAsBlank);

}  // namespace kalvex

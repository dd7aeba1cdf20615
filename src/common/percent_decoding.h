// Reading "%XX" escapes back into bytes, for path segments, form fields and search queries alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvex {

// What a malformed escape (a "%" not followed by two hexadecimal digits) makes of the whole.
enum class MalformedEscape {
  kRefused,  // nothing is decoded
  kKept,     // it stands as it is written (a search query is read as leniently as it is typed)
};

// `text` with each "%XX" (two hexadecimal digits, either case) turned into its byte, and with
// "+" read as a blank when `plusAsBlank` (form fields; in a path "+" is itself). Nothing when an
// escape is malformed and `malformed` refuses it.
std::optional<std::string> percentDecoded(std::string_view text, bool plusAsBlank,
                                          MalformedEscape malformed = MalformedEscape::kRefused);

}  // namespace kalvex

// UTF-8 well-formedness, for outside bytes that must be read as text, and plain ASCII.
#pragma once

#include <string_view>

namespace kalvex {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Whether every byte is below 0x80.
bool isAscii(std::string_view text);

}  // namespace kalvex

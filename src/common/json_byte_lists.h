// Parsing for bodies that carry content as lists of byte values (file and image content).
#pragma once

#include <string_view>

#include "common/json.h"

namespace kalvex {

// As parseJson, but every list of 1,024 or more integers 0..255 (and nothing else) is held as
// one binary value: one byte per element instead of a JSON value of 16 bytes each.
Json parseJsonWithByteLists(std::string_view text);

}  // namespace kalvex

// JSON value type shared by every record namespace, and the one safe way to parse outside text.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kalvex {

// Insertion-ordered, so written keys keep their declaration order on the wire.
using Json = nlohmann::ordered_json;

// Deepest nesting accepted from outside text; deeper input is refused, not recursed into.
inline constexpr int kMaxJsonDepth = 512;

// Parses JSON text. Malformed or too deeply nested text raises FormatError.
Json parseJson(std::string_view text);

// Compact JSON text. A NaN or infinite number raises FormatError instead of writing null.
std::string dumpJson(const Json& value);

}  // namespace kalvex

/*
 * Turns a value into URL parameter text. percentEncodeComponent escapes a string byte by byte, and
 * parameterTextOf picks the text form from the JSON kind of an already serialized value.
 */
#include "common/record/parameter_text.h"

#include <cctype>

#include "common/record/record.h"

namespace kalvex::record {

std::string percentEncodeComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Every other byte, including each byte of a multi-byte UTF-8 character, is escaped on its
    // own.
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) !=
                               std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> parameterTextOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return std::nullopt;
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return jsonValueText(value);
    default:
      // Objects, lists and any other kind get their whole JSON text.
      return dumpJson(value);
  }
}

}  // namespace kalvex::record

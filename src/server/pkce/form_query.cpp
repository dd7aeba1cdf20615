/*
 * Parses a form body or query string into a JSON object of text fields, passing each name and
 * value through decode, which turns a malformed escape into FormatError.
 */
#include "server/pkce/form_query.h"

#include <string>

#include "common/errors.h"
#include "common/percent_decoding.h"

namespace kalvex::server {

namespace {

std::string decode(std::string_view text) {
  auto decoded = percentDecoded(text, true);
  if (!decoded) throw FormatError("A form field holds a malformed percent escape.");
  return std::move(*decoded);
}

}  // namespace

Json parseFormQuery(std::string_view text) {
  Json fields = Json::object();
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty()) continue;
    // A pair with no "=" becomes a field with an empty value. Example: "a=1&&b&a=3" gives
    // {"a":"3","b":""}, because the empty piece is skipped and the later "a" replaces the earlier
    // one.
    const size_t equals = pair.find('=');
    const std::string name = decode(pair.substr(0, equals));
    fields[name] =
        equals == std::string_view::npos ? std::string() : decode(pair.substr(equals + 1));
  }
  return fields;
}

}  // namespace kalvex::server

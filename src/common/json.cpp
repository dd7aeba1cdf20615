#include "common/json.h"

#include <cmath>

#include "common/errors.h"

namespace kalvex {

Json parseJson(std::string_view text) {
  bool tooDeep = false;
  Json::parser_callback_t guard = [&tooDeep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxJsonDepth) tooDeep = true;
    // Keep parsing shallow parts only; once too deep, drop everything.
    return !tooDeep;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), guard);
    if (tooDeep) throw FormatError("JSON nested deeper than " + std::to_string(kMaxJsonDepth));
    return value;
  } catch (const Json::parse_error& e) {
    // The parser's own text quotes the input, which can hold secrets; give the position only.
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(e.byte));
  }
}

namespace {
bool allFinite(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float:
      return std::isfinite(v.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& e : v) {
        if (!allFinite(e)) return false;
      }
      return true;
    default:
      return true;
  }
}
}  // namespace

std::string dumpJson(const Json& value) {
  if (!allFinite(value)) throw FormatError("Cannot write a NaN or infinite number as JSON");
  return value.dump();
}

}  // namespace kalvex

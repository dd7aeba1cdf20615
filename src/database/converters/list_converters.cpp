/*
 * Converts the store's lists and maps to and from compact JSON text. Each reader parses the stored
 * text and throws, rather than returning nothing, when the text is not of the expected JSON kind.
 */
#include "database/converters/list_converters.h"

#include <charconv>

#include "common/errors.h"
#include "common/json.h"
#include "common/record/record.h"

namespace kalvex::database {

namespace {

Json arrayOf(const std::string& stored, const char* what) {
  Json j = parseJson(stored);
  if (!j.is_array()) throw TypeError(std::string("Expected a JSON array for ") + what);
  return j;
}

// A string element gives its characters without quotes; any other element gives its JSON text, so
// true gives "true".
std::string elementText(const Json& e) { return e.is_string() ? e.get<std::string>() : e.dump(); }

}  // namespace

std::string StringArrayConverter::mapToSql(const Value& value) { return dumpJson(Json(value)); }

std::optional<StringArrayConverter::Value> StringArrayConverter::mapFromSql(const std::string& stored) {
  Value out;
  for (const auto& e : arrayOf(stored, "a list of texts")) out.push_back(elementText(e));
  return out;
}

std::string IntArrayConverter::mapToSql(const Value& value) { return dumpJson(Json(value)); }

std::optional<IntArrayConverter::Value> IntArrayConverter::mapFromSql(const std::string& stored) {
  Value out;
  for (const auto& e : arrayOf(stored, "a list of integers")) {
    std::string text = elementText(e);
    int64_t n = 0;
    // The whole text must parse as a base-10 int64. For "1.5" parsing stops at the dot, so end
    // falls short and the read fails; a value beyond int64 fails with result_out_of_range.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) {
      throw FormatError("Invalid integer in a stored list: " + text);
    }
    out.push_back(n);
  }
  return out;
}

std::string StringNumMapConverter::mapToSql(const Value& value) {
  return dumpJson(record::ValueCodec<Value>::write(value));
}

std::optional<StringNumMapConverter::Value> StringNumMapConverter::mapFromSql(const std::string& stored) {
  Json j = parseJson(stored);
  if (!j.is_object()) throw TypeError("Expected a JSON object for a map of numbers");
  return record::ValueCodec<Value>::read(j, "map");
}

}  // namespace kalvex::database

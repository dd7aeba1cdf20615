/*
 * Reads stored SQL values back as integers and date-times, throwing RowReadError that names the
 * column when a stored value cannot be read as one.
 */
#include "database/column.h"

#include <charconv>

namespace kalvex::database {

std::string textOfStored(const SqlValue& v) { return sqlText(v); }

int64_t integerOfStored(const SqlValue& v, std::string_view where) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  std::string text = sqlText(v);
  int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must parse: "12x" stops at "x" and is refused.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw RowReadError("The stored value of '" + std::string(where) + "' is not an integer");
  }
  return out;
}

std::optional<DateTime> PlainCodec<DateTime>::read(const SqlValue& v, std::string_view where) {
  auto* seconds = std::get_if<int64_t>(&v);
  if (!seconds) throw RowReadError("The stored date-time of '" + std::string(where) + "' is not an integer");
  // Seconds become microseconds: 90 becomes 90,000,000.
  return DateTime::fromMicros(*seconds * 1'000'000, false);
}

}  // namespace kalvex::database

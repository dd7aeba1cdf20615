#include "facades/package/readable_text.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace kalvex::storage {

std::string byteSizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 5> kUnits{"KB", "MB", "GB", "TB", "PB"};
  double divisor = 1024.0;
  size_t unit = 0;
  while (unit + 1 < kUnits.size() && static_cast<double>(bytes) >= divisor * 1024.0) {
    divisor *= 1024.0;
    ++unit;
  }
  const double quotient = static_cast<double>(bytes) / divisor;
  const bool beyondPetabytes = unit + 1 == kUnits.size() && static_cast<double>(bytes) >= divisor * 1024.0;
  char text[64];
  if (bytes % 1024 == 0 && !beyondPetabytes) {
    // Whole-number form rounds a half away from zero.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(quotient)));
  } else {
    std::snprintf(text, sizeof text, "%.2f", quotient);
  }
  return std::string(text) + " " + kUnits[unit];
}

std::string relativeTimeText(int64_t valueMillis, int64_t nowMillis) {
  const double seconds = static_cast<double>(nowMillis - valueMillis) / 1000.0;
  const double minutes = seconds / 60.0;
  const double hours = minutes / 60.0;
  const double days = hours / 24.0;
  const double months = days / 30.0;
  const double years = days / 365.0;
  // std::round takes a half away from zero.
  auto count = [](double v, const char* unit) { return std::to_string(std::llround(v)) + unit; };
  std::string phrase;
  if (seconds < 45) {
    phrase = "a moment";
  } else if (seconds < 90) {
    phrase = "a minute";
  } else if (minutes < 45) {
    phrase = count(minutes, " minutes");
  } else if (minutes < 90) {
    phrase = "about an hour";
  } else if (hours < 24) {
    phrase = count(hours, " hours");
  } else if (hours < 48) {
    phrase = "a day";
  } else if (days < 30) {
    phrase = count(days, " days");
  } else if (days < 60) {
    phrase = "about a month";
  } else if (days < 365) {
    phrase = count(months, " months");
  } else if (years < 2) {
    phrase = "about a year";
  } else {
    phrase = count(years, " years");
  }
  return phrase + " ago";
}

}  // namespace kalvex::storage

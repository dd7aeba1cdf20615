// A point in time as records carry it: microseconds since the epoch, either UTC or local.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvex {

struct DateTime {
  // Microseconds since 1970-01-01T00:00:00Z (the instant, also for local times).
  int64_t micros = 0;
  bool utc = true;

  static DateTime fromMicros(int64_t micros, bool utc = true) { return DateTime{micros, utc}; }
  static DateTime now();  // UTC
  // The same instant, marked UTC or local.
  DateTime toUtc() const { return DateTime{micros, true}; }
  DateTime toLocal() const { return DateTime{micros, false}; }

  int64_t millis() const;  // floor division, also before the epoch

  // ISO-8601 in UTC with milliseconds always and microseconds when not zero:
  // "2024-01-02T03:04:05.678Z", "2024-01-02T03:04:05.678901Z".
  std::string toIso() const;

  // The text form: "2024-01-02 03:04:05.678Z" for UTC, the local wall clock without "Z" otherwise.
  std::string toText() const;

  // Reads ISO-8601 date-time text (see parseIso in date_time.cpp for the grammar).
  // A text with a zone gives a UTC instant; one without a zone a local time.
  // Raises FormatError for anything else.
  static DateTime parseIso(std::string_view text);

  // Same instant, both UTC or both local.
  friend bool operator==(const DateTime& a, const DateTime& b) {
    return a.micros == b.micros && a.utc == b.utc;
  }
};

}  // namespace kalvex

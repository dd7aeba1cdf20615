/*
 * Converts DateTime instants to and from ISO-8601 text. An instant is microseconds since the
 * epoch; daysFromCivil and civilFromMicros map between it and proleptic Gregorian fields, and
 * format writes those fields out. Local times use the offset that localtime_r reports for the
 * instant, so the process's time zone decides them. parseIso walks the text with a Scanner, trying
 * each optional part on a copy and keeping the copy only when the part matches.
 */
#include "common/date_time.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/decimal_text.h"
#include "common/errors.h"

namespace kalvex {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Rounds toward minus infinity, unlike plain division: floorDiv(-1, 1000) is 0 - 1 = -1, because
// the remainder is non-zero and the signs differ.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the previous year and a leap
  // day falls at a year's end.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 1970-01-01 zero. There y becomes 1969, era 4, yoe 369 and doy 306, so doe
  // is 135080 and 4·146097 + 135080 = 719468.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
  int64_t micro;
};

Civil civilFromMicros(int64_t micros) {
  // Floor division keeps rest within one day for instants before the epoch: micros -1 gives days
  // -1 and rest 86,399,999,999, so 1969-12-31 23:59:59.999999.
  int64_t days = floorDiv(micros, kMicrosPerDay);
  int64_t rest = micros - days * kMicrosPerDay;
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  Civil c{};
  // The year is counted from March, so January and February move back to the following calendar
  // year.
  c.year = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  c.month = m;
  c.day = d;
  int64_t secs = rest / kMicrosPerSecond;
  c.micro = rest % kMicrosPerSecond;
  c.hour = static_cast<unsigned>(secs / 3600);
  c.minute = static_cast<unsigned>(secs / 60 % 60);
  c.second = static_cast<unsigned>(secs % 60);
  return c;
}

// Offset of local time from UTC, in seconds, at a UTC instant.
int64_t localOffsetAt(int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  // When localtime_r fails, the offset is 0 and the time is treated as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

// The UTC instant of a local wall-clock time.
int64_t localWallToUtcMicros(int64_t wallMicros) {
  int64_t wallSeconds = floorDiv(wallMicros, kMicrosPerSecond);
  // Two passes settle the offset across a daylight-saving change.
  int64_t guess = wallSeconds - localOffsetAt(wallSeconds);
  guess = wallSeconds - localOffsetAt(guess);
  return wallMicros + (guess - wallSeconds) * kMicrosPerSecond;
}

std::string format(const Civil& c, char separator, bool zulu) {
  std::string out;
  out.reserve(32);
  // Years outside 0..9999 get a sign and six digits: -1 gives "-000001", 10000 gives "+010000".
  if (c.year >= 0 && c.year <= 9999) {
    appendDigits(out, static_cast<uint64_t>(c.year), 4);
  } else {
    out.push_back(c.year < 0 ? '-' : '+');
    appendDigits(out, c.year < 0 ? 0 - static_cast<uint64_t>(c.year) : static_cast<uint64_t>(c.year), 6);
  }
  out.push_back('-');
  appendDigits(out, c.month, 2);
  out.push_back('-');
  appendDigits(out, c.day, 2);
  out.push_back(separator);
  appendDigits(out, c.hour, 2);
  out.push_back(':');
  appendDigits(out, c.minute, 2);
  out.push_back(':');
  appendDigits(out, c.second, 2);
  out.push_back('.');
  appendDigits(out, static_cast<uint64_t>(c.micro / 1000), 3);
  // A micro of 678000 writes ".678"; 678901 writes ".678901".
  if (c.micro % 1000 != 0) appendDigits(out, static_cast<uint64_t>(c.micro % 1000), 3);
  if (zulu) out.push_back('Z');
  return out;
}

// A read cursor over the text. Copies of it serve as lookahead: parse on a copy, then assign it
// back only on success.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  char peek() const { return done() ? '\0' : s_[i_]; }
  bool accept(char c) {
    // peek returns '\0' at the end, so without the done() check accept('\0') would succeed past
    // the end.
    if (peek() != c || done()) return false;
    ++i_;
    return true;
  }
  // Exactly n digits.
  std::optional<int64_t> digits(size_t n) {
    // The cursor moves only when all n characters are digits; on failure it stays put.
    if (s_.size() - i_ < n) return std::nullopt;
    int64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    return v;
  }
  size_t digitRun() const {
    size_t k = i_;
    while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
    return k - i_;
  }
  // Callers take only characters that peek or digitRun has already seen.
  std::string_view take(size_t n) {
    auto r = s_.substr(i_, n);
    i_ += n;
    return r;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

DateTime DateTime::now() {
  using namespace std::chrono;
  return DateTime{duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(), true};
}

// Floors, so -1 microsecond is -1 millisecond, not 0.
int64_t DateTime::millis() const { return floorDiv(micros, 1000); }

std::string DateTime::toIso() const { return format(civilFromMicros(micros), 'T', true); }

std::string DateTime::toText() const {
  if (utc) return format(civilFromMicros(micros), ' ', true);
  // A local time is shifted by the offset in force at that instant and then formatted as if it
  // were UTC, without the "Z".
  int64_t offset = localOffsetAt(floorDiv(micros, kMicrosPerSecond));
  return format(civilFromMicros(micros + offset * kMicrosPerSecond), ' ', false);
}

// Grammar: [+-]YYYY..YYYYYY [-] MM [-] DD [ (T|t|blank) hh [[:]mm [[:]ss [(.|,)fraction]]] ]
//          [ [blank] (Z|z|(+|-)hh[[:]mm]) ]
DateTime DateTime::parseIso(std::string_view text) {
  auto fail = [&]() -> FormatError {
    // Only the first 64 characters of the input are quoted.
    return FormatError("Invalid date format " + std::string(text.substr(0, 64)));
  };
  Scanner sc(text);
  int sign = 1;
  bool signedYear = false;
  if (sc.peek() == '+' || sc.peek() == '-') {
    sign = sc.peek() == '-' ? -1 : 1;
    sc.take(1);
    signedYear = true;
  }
  // Year of four to six digits; when month and day follow without dashes, the last four
  // digits of the run belong to them.
  size_t run = sc.digitRun();
  size_t yearLen = 0;
  bool compact = false;
  // "20240102" has a run of 8 (year of 4, compact form), "+0120240102" a run of 10 (year of 6).
  // "2024-01-02" has a run of 4; a run of 7 is refused.
  if (run >= 8 && run <= 10) {
    yearLen = run - 4;
    compact = true;
  } else if (run >= 4 && run <= 6) {
    yearLen = run;
  } else {
    throw fail();
  }
  (void)signedYear;
  int64_t year = *sc.digits(yearLen) * sign;
  // The dashes are each optional, so "2024-0102" parses as well.
  if (!compact) sc.accept('-');
  auto month = sc.digits(2);
  if (!month) throw fail();
  if (!compact) sc.accept('-');
  auto day = sc.digits(2);
  if (!day) throw fail();
  int64_t hour = 0, minute = 0, second = 0, micro = 0;
  bool hasTime = false;
  if (sc.peek() == 'T' || sc.peek() == 't' || (sc.peek() == ' ' && sc.digitRun() == 0)) {
    // A blank followed by digits is a time; a blank followed by a zone letter is a zone.
    Scanner probe = sc;
    probe.take(1);
    // The probe steps over the separator; a time needs two digits after it. A blank not followed
    // by digits is left for the zone check, while a "T" not followed by digits fails.
    if (probe.digitRun() >= 2) {
      sc = probe;
      hasTime = true;
    } else if (sc.peek() != ' ') {
      throw fail();
    }
  }
  if (hasTime) {
    hour = *sc.digits(2);
    Scanner probe = sc;
    probe.accept(':');
    // Minutes and seconds are taken only when two digits follow, with or without a colon; "T10"
    // gives 10:00:00.
    if (auto mm = probe.digits(2)) {
      sc = probe;
      minute = *mm;
      probe.accept(':');
      if (auto ss = probe.digits(2)) {
        sc = probe;
        second = *ss;
        if (sc.peek() == '.' || sc.peek() == ',') {
          sc.take(1);
          size_t n = sc.digitRun();
          if (n == 0) throw fail();
          auto frac = sc.take(n);
          // Digits beyond the microsecond are dropped.
          for (size_t k = 0; k < 6; ++k) micro = micro * 10 + (k < frac.size() ? frac[k] - '0' : 0);
        }
      }
    }
  }
  bool zone = false;
  int64_t offsetMinutes = 0;
  {
    // An optional blank, then "Z" or ±hh with optional [:]mm; "+05:30" gives 330 minutes.
    Scanner probe = sc;
    probe.accept(' ');
    if (probe.peek() == 'Z' || probe.peek() == 'z') {
      probe.take(1);
      sc = probe;
      zone = true;
    } else if (probe.peek() == '+' || probe.peek() == '-') {
      int zsign = probe.peek() == '-' ? -1 : 1;
      probe.take(1);
      auto zh = probe.digits(2);
      if (!zh) throw fail();
      int64_t zm = 0;
      Scanner p2 = probe;
      p2.accept(':');
      if (auto m = p2.digits(2)) {
        probe = p2;
        zm = *m;
      }
      sc = probe;
      zone = true;
      offsetMinutes = zsign * (*zh * 60 + zm);
    }
  }
  // Anything left over fails, such as a trailing blank with no zone after it.
  if (!sc.done()) throw fail();
  // Fields are range-checked only after the whole text has parsed; day 31 passes this check in
  // every month.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || hour > 24 || minute > 59 ||
      second > 59) {
    throw fail();
  }
  // Day overflow (Feb 30) rolls over into the next month, as ISO readers commonly do.
  int64_t wall = daysFromCivil(year, static_cast<unsigned>(*month), 1) * kMicrosPerDay +
                 (*day - 1) * kMicrosPerDay +
                 ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micro;
  // The offset is subtracted: "10:00+02:00" becomes 08:00 UTC.
  if (zone) return DateTime{wall - offsetMinutes * 60 * kMicrosPerSecond, true};
  // Text without a zone is read as local wall-clock time and turned into its UTC instant.
  return DateTime{localWallToUtcMicros(wall), false};
}

}  // namespace kalvex

/*
 * Turns byte counts and past instants into short English texts, and tracks when a relative-time
 * text would next read differently. relativeTimeText and relativeTimeTextChangesAt share the same
 * thresholds, so the second predicts the first's next change. PackagingClock objects form a
 * per-thread stack through a thread_local pointer: a new clock becomes current, and its destructor
 * restores the outer clock and passes its earliest expiry up to it. The static relativeText reads
 * the current clock. It gives either a text fixed to the pass's instant, lowering
 * validUntilMillis_, or, in a deferred pass, a 9-byte token that deferredInstant decodes later.
 */
#include "facades/package/readable_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/date_time.h"

namespace kalvex::storage {

std::string byteSizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 5> kUnits{"KB", "MB", "GB", "TB", "PB"};
  double divisor = 1024.0;
  size_t unit = 0;
  // Climbs one unit for each factor of 1024 but stops at PB; e.g. 3145728 leaves divisor 1048576
  // and unit 1 (MB), so the text is "3 MB".
  while (unit + 1 < kUnits.size() && static_cast<double>(bytes) >= divisor * 1024.0) {
    divisor *= 1024.0;
    ++unit;
  }
  const double quotient = static_cast<double>(bytes) / divisor;
  // True only from 1024 PB up, where decimals are kept; e.g. 2^60 bytes gives "1024.00 PB".
  const bool beyondPetabytes = unit + 1 == kUnits.size() && static_cast<double>(bytes) >= divisor * 1024.0;
  char text[64];
  // e.g. 1536 bytes: 1536 % 1024 = 512, so decimals give "1.50 KB"; 2048 bytes gives "2 KB".
  if (bytes % 1024 == 0 && !beyondPetabytes) {
    // Whole-number form rounds a half away from zero.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(quotient)));
  } else {
    std::snprintf(text, sizeof text, "%.2f", quotient);
  }
  return std::string(text) + " " + kUnits[unit];
}

std::string relativeTimeText(int64_t valueMillis, int64_t nowMillis) {
  // A negative age (valueMillis after nowMillis) lands in the first branch.
  const double seconds = static_cast<double>(nowMillis - valueMillis) / 1000.0;
  const double minutes = seconds / 60.0;
  const double hours = minutes / 60.0;
  const double days = hours / 24.0;
  const double months = days / 30.0;
  const double years = days / 365.0;
  // std::round takes a half away from zero.
  auto count = [](double v, const char* unit) { return std::to_string(std::llround(v)) + unit; };
  std::string phrase;
  // Each bound is tested in the unit before the next; e.g. 9000 s is 150 minutes, not under 90,
  // but 2.5 hours, which rounds to "3 hours".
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

namespace {

// Month and year are fixed at 30 and 365 days, the same divisors relativeTimeText uses.
constexpr double kMinute = 60.0, kHour = 3600.0, kDay = 86400.0, kMonth = 30 * kDay, kYear = 365 * kDay;

// Counts are rounded half away from zero, so a count's text changes at the next half unit.
double nextHalf(double seconds, double unit) { return (std::floor(seconds / unit + 0.5) + 0.5) * unit; }

// The innermost PackagingClock on this thread, or null outside any pass.
thread_local PackagingClock* currentClock = nullptr;

}  // namespace

int64_t relativeTimeTextChangesAt(int64_t valueMillis, int64_t nowMillis) {
  const double seconds = static_cast<double>(nowMillis - valueMillis) / 1000.0;
  // The bounds of relativeTimeText, in seconds of age.
  double next;
  if (seconds < 45) {
    next = 45;
  } else if (seconds < 90) {
    next = 90;
  } else if (seconds < 45 * kMinute) {
    // nextHalf finds where the rounded count steps up; e.g. 600 s is 10 minutes, floor(10.5) = 10,
    // so the text changes at 10.5 minutes (630 s), capped by min at the branch bound.
    next = std::min(nextHalf(seconds, kMinute), 45 * kMinute);
  } else if (seconds < 90 * kMinute) {
    next = 90 * kMinute;
  } else if (seconds < 24 * kHour) {
    next = std::min(nextHalf(seconds, kHour), 24 * kHour);
  } else if (seconds < 48 * kHour) {
    next = 48 * kHour;
  } else if (seconds < 30 * kDay) {
    next = std::min(nextHalf(seconds, kDay), 30 * kDay);
  } else if (seconds < 60 * kDay) {
    next = 60 * kDay;
  } else if (seconds < kYear) {
    next = std::min(nextHalf(seconds, kMonth), kYear);
  } else if (seconds < 2 * kYear) {
    next = 2 * kYear;
  } else {
    next = nextHalf(seconds, kYear);
  }
  // A little early: the divisions above round, and an early change only costs a fresh pass.
  const int64_t at = valueMillis + static_cast<int64_t>(std::floor(next * 1000.0)) - 5;
  // Clamping to one millisecond after now keeps the result strictly later, even when the computed
  // instant has already passed.
  return std::max(at, nowMillis + 1);
}

namespace {
// 0xFF starts no UTF-8 sequence; the instant follows as 8 bytes.
constexpr char kDeferredMark = '\xFF';
constexpr size_t kDeferredSize = 1 + sizeof(int64_t);
}  // namespace

std::optional<int64_t> deferredInstant(std::string_view text) {
  // Anything that is not exactly 9 bytes starting with the mark is ordinary text; the 8 bytes are
  // read in host byte order, as relativeText writes them.
  if (text.size() != kDeferredSize || text[0] != kDeferredMark) return std::nullopt;
  int64_t millis;
  std::memcpy(&millis, text.data() + 1, sizeof millis);
  return millis;
}

// The instant is read once here so every text in the pass agrees; validUntilMillis_ starts at the
// maximum and only shrinks.
PackagingClock::PackagingClock(Texts texts)
    : nowMillis_(DateTime::now().millis()),
      validUntilMillis_(std::numeric_limits<int64_t>::max()),
      deferred_(texts == Texts::kDeferred),
      outer_(currentClock) {
  currentClock = this;
}

// Clocks must be destroyed in reverse order of creation, on the thread that made them, because
// this restores the thread_local pointer.
PackagingClock::~PackagingClock() {
  currentClock = outer_;
  // An outer pass holds what the inner one packaged.
  if (outer_) outer_->validUntilMillis_ = std::min(outer_->validUntilMillis_, validUntilMillis_);
}

std::string PackagingClock::relativeText(int64_t valueMillis) {
  PackagingClock* clock = currentClock;
  // Outside a pass the live time is used and no validity is recorded.
  if (!clock) return relativeTimeText(valueMillis, DateTime::now().millis());
  // A deferred token never goes stale, so it leaves validUntilMillis_ as it is.
  if (clock->deferred_) {
    std::string token(kDeferredSize, kDeferredMark);
    std::memcpy(token.data() + 1, &valueMillis, sizeof valueMillis);
    return token;
  }
  clock->validUntilMillis_ =
      std::min(clock->validUntilMillis_, relativeTimeTextChangesAt(valueMillis, clock->nowMillis_));
  return relativeTimeText(valueMillis, clock->nowMillis_);
}

}  // namespace kalvex::storage

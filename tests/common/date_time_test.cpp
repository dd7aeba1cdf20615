// Date texts as records write and read them: UTC ISO-8601 out; ISO-8601 with or without a zone in.
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/record/record.h"

namespace kalvex {
namespace {

// 2024-01-02T03:04:05Z
constexpr int64_t kBase = 1704164645LL * 1'000'000;

// Milliseconds are always written, and they widen to six digits only when a sub-millisecond part
// is set: kBase plus 678'000 gives .678Z, and plus 678'901 gives .678901Z. Years after 9999 or
// before 0001 take a sign and six digits. Negative micros count back from the epoch, so -1 is
// 23:59:59.999999 on the day before.
TEST(DateTimeText, WritesUtcWithMillisecondsAndMicrosecondsWhenSet) {
  struct Case {
    int64_t micros;
    const char* iso;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {kBase, "2024-01-02T03:04:05.000Z"},
      {kBase + 678'000, "2024-01-02T03:04:05.678Z"},
      {kBase + 678'901, "2024-01-02T03:04:05.678901Z"},
      {kBase + 1, "2024-01-02T03:04:05.000001Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {-86'400LL * 1'000'000, "1969-12-31T00:00:00.000Z"},
      {253402300800LL * 1'000'000, "+010000-01-01T00:00:00.000Z"},
      {-719162LL * 86'400 * 1'000'000, "0001-01-01T00:00:00.000Z"},
      {-719893LL * 86'400 * 1'000'000 + 123'456, "-000001-01-01T00:00:00.123456Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTime::fromMicros(c.micros).toIso(), c.iso);
    // A local time is written as its UTC instant.
    EXPECT_EQ(DateTime::fromMicros(c.micros, false).toIso(), c.iso);
    // Every written text must read back as the same UTC instant.
    EXPECT_EQ(DateTime::parseIso(c.iso), DateTime::fromMicros(c.micros)) << c.iso;
  }
  // toText puts a space where toIso has T, but keeps the Z for a UTC value.
  EXPECT_EQ(DateTime::fromMicros(kBase + 678'000).toText(), "2024-01-02 03:04:05.678Z");
  EXPECT_EQ(DateTime::fromMicros(kBase + 678'901).toText(), "2024-01-02 03:04:05.678901Z");
}

// Offsets are subtracted to reach UTC, so 04:04:05+01:00 and 01:34:05-01:30 both give kBase.
// Missing parts count as zero: 03:04Z lies 5 s before kBase, 03Z lies 245 s before it, and a bare
// date lies 11045 s (3 h 4 min 5 s) before it.
TEST(DateTimeText, ReadsZonedTextsAsUtcInstants) {
  struct Case {
    const char* text;
    int64_t micros;
  } cases[] = {
      {"2024-01-02T03:04:05.678Z", kBase + 678'000},
      {"2024-01-02T03:04:05Z", kBase},
      {"2024-01-02t03:04:05z", kBase},
      {"2024-01-02 03:04:05Z", kBase},
      {"2024-01-02T03:04:05 Z", kBase},
      {"20240102T030405Z", kBase},
      {"2024-01-02T030405Z", kBase},
      {"2024-01-02T04:04:05+01:00", kBase},
      {"2024-01-02T04:04:05+0100", kBase},
      {"2024-01-02T04:04:05+01", kBase},
      {"2024-01-02T01:34:05-01:30", kBase},
      {"2024-01-02T03:04:05,5Z", kBase + 500'000},
      {"2024-01-02T03:04:05.1234567Z", kBase + 123'456},  // beyond microseconds: dropped
      {"2024-01-02T03:04Z", kBase - 5'000'000},
      {"2024-01-02T03Z", kBase - 245'000'000},
      {"2024-01-02Z", kBase - 11'045'000'000},
      {"+002024-01-02T03:04:05Z", kBase},
      {"-000001-01-01T00:00:00Z", -62198755200LL * 1'000'000},
  };
  for (const auto& c : cases) {
    DateTime d = DateTime::parseIso(c.text);
    EXPECT_TRUE(d.utc) << c.text;
    EXPECT_EQ(d.micros, c.micros) << c.text;
  }
}

// Out-of-range fields, an empty fraction, a one-digit or half-written offset, trailing text and a
// space at either end all throw FormatError.
TEST(DateTimeText, RefusesOtherTextsWithTheFormatError) {
  for (const char* text :
       {"", "yesterday", "2024", "24-01-02", "2024-1-02", "2024-13-01", "2024-00-10", "2024-01-32",
        "2024-01-02T25:00:00Z", "2024-01-02T03:60Z", "2024-01-02T03:04:61Z", "2024-01-02T03:04:05.Z",
        "2024-01-02T03:04:05+1", "2024-01-02T03:04:05+01:0", "2024-01-02T03:04:05Zjunk",
        "2024-01-02T", "2024-01-02X03:04:05", " 2024-01-02", "2024-01-02T03:04:05Z "}) {
    EXPECT_THROW(DateTime::parseIso(text), FormatError) << '"' << text << '"';
  }
}

// A non-text JSON value throws TypeError, while a text that does not parse keeps the FormatError
// from parseIso.
TEST(DateTimeText, FieldValuesMustBeTexts) {
  using Codec = record::ValueCodec<DateTime>;
  EXPECT_EQ(Codec::read(Json("2024-01-02T03:04:05Z"), "at"), DateTime::fromMicros(kBase));
  EXPECT_THROW(Codec::read(Json(5), "at"), TypeError);
  EXPECT_THROW(Codec::read(Json::object(), "at"), TypeError);
  EXPECT_THROW(Codec::read(Json("soon"), "at"), FormatError);
}

// Pins the local zone for one test and restores it afterwards.
class PinnedZone {
 public:
  // tzset makes the C library reread TZ, so local conversions after construction use the pinned
  // rules.
  explicit PinnedZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~PinnedZone() {
    // When TZ was unset before, it is unset again rather than set to an empty value.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DateTimeText, TextsWithoutZoneAreLocalTimes) {
  PinnedZone zone("EST5EDT,M3.2.0,M11.1.0");  // New York rules, without tzdata
  DateTime winter = DateTime::parseIso("2024-01-02T03:04:05");
  EXPECT_FALSE(winter.utc);
  // Under EST (UTC-5), local 03:04:05 is 08:04:05Z, so micros holds the UTC instant five hours
  // past kBase, while toText still shows the wall time without a Z.
  EXPECT_EQ(winter.micros, kBase + 5LL * 3600 * 1'000'000);
  EXPECT_EQ(winter.toIso(), "2024-01-02T08:04:05.000Z");
  EXPECT_EQ(winter.toText(), "2024-01-02 03:04:05.000");

  // July falls under EDT, so here the offset is four hours.
  DateTime summer = DateTime::parseIso("2024-07-02 03:04:05.250");
  EXPECT_FALSE(summer.utc);
  EXPECT_EQ(summer.toIso(), "2024-07-02T07:04:05.250Z");
  EXPECT_EQ(summer.toText(), "2024-07-02 03:04:05.250");

  // A bare date is local midnight, which is 05:00Z in winter.
  DateTime midnight = DateTime::parseIso("2024-01-02");
  EXPECT_EQ(midnight.toIso(), "2024-01-02T05:00:00.000Z");

  // Local and UTC of the same instant are not equal.
  EXPECT_NE(winter, winter.toUtc());
  // toUtc keeps the instant and only sets the utc flag; the inequality above therefore shows that
  // equality compares that flag.
  EXPECT_EQ(winter.toUtc(), DateTime::parseIso("2024-01-02T08:04:05Z"));
}

}  // namespace
}  // namespace kalvex

/*
 * Checks the two text formatters against fixed cases and checks that relativeTimeTextChangesAt
 * agrees with relativeTimeText. The last test probes ages right at the bounds, plus a geometric
 * sweep from one second to twenty years, so that every wording branch is reached.
 */
#include "facades/package/readable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvex::storage {
namespace {

TEST(ReadableText, ByteSizes) {
  // A value one below 1024 stays in the smaller unit, and a part-way value keeps two decimals:
  // 1536 is 1.5 × 1024, so it reads "1.50 KB".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},           {1024, "1 KB"},         {1536, "1.50 KB"},
      {1048576, "1 MB"},   {1049000, "1.00 MB"},       {1025 * 1024, "1 MB"},  {1024 * 1023, "1023 KB"},
      {1073741824LL, "1 GB"}, {1099511627776LL, "1 TB"}, {1125899906842624LL, "1 PB"},
      {1152921504606846976LL, "1024.00 PB"},  // from 1024^6 on, always two decimals
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(byteSizeText(n), text) << n;
}

TEST(ReadableText, RelativeTimes) {
  // A fixed "now" in milliseconds, so no result depends on the clock; each case subtracts its age
  // from it.
  constexpr int64_t kNow = 1'700'000'000'000;
  constexpr int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
  // A negative age, meaning a value after now, still reads "a moment ago". 100 seconds is 1.67
  // minutes, which rounds to 2, and 150 minutes is 2.5 hours, which rounds up to 3.
  const std::pair<int64_t, const char*> cases[] = {
      {30 * kSecond, "a moment ago"},   {60 * kSecond, "a minute ago"},   {100 * kSecond, "2 minutes ago"},
      {44 * kMinute, "44 minutes ago"}, {60 * kMinute, "about an hour ago"}, {3 * kHour, "3 hours ago"},
      {36 * kHour, "a day ago"},        {10 * kDay, "10 days ago"},       {45 * kDay, "about a month ago"},
      {200 * kDay, "7 months ago"},     {400 * kDay, "about a year ago"}, {800 * kDay, "2 years ago"},
      {-kHour, "a moment ago"},         {150 * kMinute, "3 hours ago"},  // 2.5 hours: half away from zero
  };
  for (const auto& [ago, text] : cases) EXPECT_EQ(relativeTimeText(kNow - ago, kNow), text) << ago;
}

// A packaged relative text holds from now until the instant its change is announced for, and
// reads differently just after it: across every branch, and at ages right on the bounds.
TEST(ReadableText, RelativeTimeChangesWhenAnnounced) {
  constexpr int64_t kNow = 1'700'000'000'000;
  constexpr int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
  std::vector<int64_t> ages{-kHour, 0, 45 * kSecond - 1, 45 * kSecond, 90 * kSecond, 150 * kSecond - 1,
                            45 * kMinute, 90 * kMinute, 150 * kMinute, 24 * kHour, 48 * kHour, 30 * kDay,
                            60 * kDay, 365 * kDay, 730 * kDay};
  // Each step multiplies the age by 1.37, which adds about 65 ages between one second and twenty
  // years.
  for (double age = 1000; age < 20.0 * 365 * kDay; age *= 1.37) ages.push_back(static_cast<int64_t>(age));
  for (int64_t age : ages) {
    const int64_t value = kNow - age;
    const int64_t changesAt = relativeTimeTextChangesAt(value, kNow);
    const std::string text = relativeTimeText(value, kNow);
    // The change must lie strictly after now, or the packaged text would already be out of date
    // when handed out.
    ASSERT_GT(changesAt, kNow) << age;
    // The text must hold up to the last millisecond before the announced instant, and must differ
    // 10 ms after it.
    EXPECT_EQ(relativeTimeText(value, changesAt - 1), text) << age;
    EXPECT_NE(relativeTimeText(value, changesAt + 10), text) << age;
  }
}

}  // namespace
}  // namespace kalvex::storage

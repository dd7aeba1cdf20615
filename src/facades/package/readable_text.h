// The readable texts that packaging puts beside numbers and times: "1.50 KB", "3 hours ago".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvex::storage {

// Binary units (1 KB = 1024 B) up to PB; two decimals, or none for a multiple of 1024.
std::string byteSizeText(int64_t bytes);

// English relative time of a past instant, both in milliseconds since the epoch:
// "a moment ago", "2 minutes ago", ..., "about a year ago", "3 years ago".
// A future instant reads as "a moment ago".
std::string relativeTimeText(int64_t valueMillis, int64_t nowMillis);

// The first instant (milliseconds since the epoch) after `nowMillis` at which
// relativeTimeText(valueMillis, ·) may read differently: packaged records that carry the text
// stay exact until then. Errs early, never late.
int64_t relativeTimeTextChangesAt(int64_t valueMillis, int64_t nowMillis);

// The clock of one packaging pass: every relative text of the pass is read against one instant,
// and the pass learns until when its texts hold. Passes nest; the innermost is current.
//
// A pass that defers its texts gives, in place of each relative text, a token that names the
// instant (see deferredInstant): the text is written when the record is, and so never goes
// stale while the record is kept.
class PackagingClock {
 public:
  enum class Texts { kNow, kDeferred };
  explicit PackagingClock(Texts texts = Texts::kNow);
  ~PackagingClock();
  PackagingClock(const PackagingClock&) = delete;
  PackagingClock& operator=(const PackagingClock&) = delete;

  int64_t nowMillis() const { return nowMillis_; }
  // Until when every text read so far holds.
  int64_t validUntilMillis() const { return validUntilMillis_; }

  // The relative text of `valueMillis` against the current pass's clock, or against the
  // present moment outside any pass.
  static std::string relativeText(int64_t valueMillis);

 private:
  int64_t nowMillis_;
  int64_t validUntilMillis_;
  bool deferred_;
  PackagingClock* outer_;
};

// The instant a deferred relative text stands for, or nothing for any other text. The token is
// never valid UTF-8, so no stored text can be mistaken for one.
std::optional<int64_t> deferredInstant(std::string_view text);

}  // namespace kalvex::storage

// The readable texts that packaging puts beside numbers and times: "1.50 KB", "3 hours ago".
#pragma once

#include <cstdint>
#include <string>

namespace kalvex::storage {

// Binary units (1 KB = 1024 B) up to PB; two decimals, or none for a multiple of 1024.
std::string byteSizeText(int64_t bytes);

// English relative time of a past instant, both in milliseconds since the epoch:
// "a moment ago", "2 minutes ago", ..., "about a year ago", "3 years ago".
// A future instant reads as "a moment ago".
std::string relativeTimeText(int64_t valueMillis, int64_t nowMillis);

}  // namespace kalvex::storage

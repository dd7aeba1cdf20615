#include "database/row_key.h"

namespace kalvex::database {

namespace {

// FNV-1a, continued over each part with a separator that no table or column name holds.
constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

uint64_t mix(uint64_t h, std::string_view part) {
  for (unsigned char c : part) {
    h ^= c;
    h *= kPrime;
  }
  h ^= 0x1F;
  return h * kPrime;
}

}  // namespace

uint64_t tableKey(std::string_view table) { return mix(kOffset, table); }

uint64_t columnKey(std::string_view table, std::string_view column, std::string_view text) {
  return mix(mix(mix(kOffset ^ 1, table), column), text);
}

}  // namespace kalvex::database

#include "database/uuid.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>
#include <stdexcept>

namespace kalvex::database {

namespace {

// Random bytes drawn from the system in blocks: a creation makes several identifiers, and one
// system call per identifier cost more than the rest of making it.
class RandomBlock {
 public:
  void take(unsigned char* out, size_t n) {
    if (used_ + n > block_.size()) {
      randombytes_buf(block_.data(), block_.size());
      used_ = 0;
    }
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(used_), n, out);
    // What was handed out is not kept.
    sodium_memzero(block_.data() + used_, n);
    used_ += n;
  }

 private:
  std::array<unsigned char, 1024> block_{};
  size_t used_ = 1024;
};

}  // namespace

std::string randomUuidV4() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  thread_local RandomBlock random;
  std::array<unsigned char, 16> b;
  random.take(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  // Lower-case hex in groups of 8-4-4-4-12, written by hand: snprintf took most of the time.
  static constexpr char kHex[] = "0123456789abcdef";
  char out[36];
  size_t at = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
    out[at++] = kHex[b[i] >> 4];
    out[at++] = kHex[b[i] & 0x0f];
  }
  return std::string(out, sizeof out);
}

}  // namespace kalvex::database

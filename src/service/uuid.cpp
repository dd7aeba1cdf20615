/*
 * Builds a random version-4 UUID from 16 bytes of OpenSSL's generator, sets its version and
 * variant bits and prints it as 32 lower-case hex digits in five groups joined by hyphens.
 */
#include "service/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace kalvex::service {

std::string newUuidV4() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    throw std::runtime_error("No random bytes for a UUID");
  }
  // The high nibble becomes 4, the version: 0xa7 becomes 0x47.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // The top two bits become 10, the variant, so the digit reads 8, 9, a or b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

}  // namespace kalvex::service

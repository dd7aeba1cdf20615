/*
 * Makes the sign-in verifier from OpenSSL's random bytes and derives two values from it, each
 * through one SHA-256 digest: the base64url challenge, and the hex text used as both state and
 * nonce.
 */
#include "server/pkce/pkce_challenge.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace kalvex::server {

namespace {

constexpr std::string_view kUnreserved =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
constexpr size_t kVerifierLength = 128;

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(const std::string& text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

}  // namespace

std::string makeCodeVerifier() {
  // Bytes at or above the largest multiple of 66 are drawn again, so every character is
  // equally likely.
  constexpr unsigned kLimit = 256 - 256 % kUnreserved.size();
  // kLimit is 256 - 256 % 66 = 198, so bytes 0 to 197 each map onto the 66 characters exactly
  // three times. Example: byte 70 gives index 4, which is "e".
  std::string verifier;
  std::array<unsigned char, 64> pool{};
  // About 198/256 of each 64-byte pool is kept, so usually three pools are drawn. Once 128
  // characters are reached, the rest of the pool is skipped.
  while (verifier.size() < kVerifierLength) {
    if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) {
      throw std::runtime_error("The random source failed to make a code verifier.");
    }
    for (unsigned char byte : pool) {
      if (byte >= kLimit || verifier.size() == kVerifierLength) continue;
      verifier += kUnreserved[byte % kUnreserved.size()];
    }
  }
  return verifier;
}

std::string codeChallengeOf(const std::string& verifier) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const auto digest = sha256(verifier);
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char byte : digest) {
    // Only the low bits of `buffer` are ever read, so its higher bits being shifted out, which is
    // defined for an unsigned value, does no harm.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 0x3f];
    }
  }
  // 32 digest bytes are 256 bits, which is 42 full groups of six plus 4 bits. Those last 4 bits
  // are shifted up by two zero bits into a 43rd character, and no "=" padding is added.
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3f];
  return out;
}

std::string stateOf(const std::string& verifier) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  // Each byte is written high nibble first, giving 64 digits for the 32-byte digest.
  for (unsigned char byte : sha256(verifier)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace kalvex::server

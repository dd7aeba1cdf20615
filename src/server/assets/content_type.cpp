/*
 * Names a content type by comparing the leading bytes against a fixed table, where the first
 * matching entry wins. Positions marked kAny accept any byte.
 */
#include "server/assets/content_type.h"

#include <array>
#include <optional>
#include <string_view>

namespace kalvex::server {

namespace {

struct Signature {
  std::string_view type;
  // -1 matches any byte.
  std::array<int, 12> bytes;
  // At most 12, the size of `bytes`.
  size_t length;
};

constexpr int kAny = -1;

// Some types have two entries, one for each accepted byte form; the order only matters for which
// type a match reports first.
constexpr std::array<Signature, 11> kSignatures{{
    {"application/pdf", {0x25, 0x50, 0x44, 0x46}, 4},
    {"application/postscript", {0x25, 0x21}, 2},
    {"image/gif", {0x47, 0x49, 0x46, 0x38, 0x37, 0x61}, 6},
    {"image/gif", {0x47, 0x49, 0x46, 0x38, 0x39, 0x61}, 6},
    {"image/jpeg", {0xFF, 0xD8}, 2},
    {"image/png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 8},
    {"image/tiff", {0x49, 0x49, 0x2A, 0x00}, 4},
    {"image/tiff", {0x4D, 0x4D, 0x00, 0x2A}, 4},
    {"image/webp", {0x52, 0x49, 0x46, 0x46, kAny, kAny, kAny, kAny, 0x57, 0x45, 0x42, 0x50}, 12},
    {"video/mp4", {kAny, kAny, kAny, kAny, 0x66, 0x74, 0x79, 0x70}, 8},
    {"model/gltf-binary", {0x67, 0x6C, 0x54, 0x46}, 4},
}};

bool matches(const Signature& s, std::span<const uint8_t> bytes) {
  // Input shorter than the signature never matches, so a 1-byte input cannot match even the 2-byte
  // entries.
  if (bytes.size() < s.length) return false;
  for (size_t i = 0; i < s.length; ++i) {
    if (s.bytes[i] != kAny && s.bytes[i] != bytes[i]) return false;
  }
  return true;
}

}  // namespace

std::string sniffContentType(std::span<const uint8_t> bytes) {
  for (const auto& s : kSignatures) {
    if (matches(s, bytes)) return std::string(s.type);
  }
  // The empty string is returned for no match, and so also for empty input.
  return {};
}

}  // namespace kalvex::server

/*
 * Keeps one process-wide InputLimits in a function-local static that configure replaces whole and
 * current reads. The require functions check counts and UTF-8 character lengths against bounds and
 * refuse with 400, naming the bound and the value found.
 */
#include "server/runtime/input_limits.h"

#include <string>

#include "server/http/refusal.h"

namespace kalvex::server {

namespace {

InputLimits& stored() {
  static InputLimits limits;
  return limits;
}

}  // namespace

const InputLimits& InputLimits::current() { return stored(); }

void InputLimits::configure(const InputLimits& limits) { stored() = limits; }

void requireCountAtMost(std::string_view items, size_t count, size_t bound) {
  if (count <= bound) return;
  throw RequestRefused(400, "An asset may hold at most " + std::to_string(bound) + " " + std::string(items) +
                                "; this request would give it " + std::to_string(count) + ".");
}

void requireLengthAtMost(std::string_view what, std::string_view text, size_t bound) {
  const size_t length = characterCount(text);
  if (length <= bound) return;
  throw RequestRefused(400, std::string(what) + " may hold at most " + std::to_string(bound) +
                                " characters; this one holds " + std::to_string(length) + ".");
}

void requireLengthAtMost(std::string_view what, std::string_view text, size_t bound,
                         std::optional<std::string_view> kept) {
  if (kept && text == *kept) return;
  requireLengthAtMost(what, text, bound);
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, so it counts as 1.
  // Malformed UTF-8 is not rejected, only counted this way.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace kalvex::server

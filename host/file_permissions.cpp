/*
 * Converts between Unix permission numbers, umasks and their octal, symbolic and descriptive
 * texts. Numbers come in through digitsOf, which refuses negatives and splits the last three octal
 * digits given by threeDigitOctal into one PermissionBits field each. Going out, decimal and
 * umaskDecimal weight the fields 64, 8 and 1 in wrapping unsigned arithmetic. The octal forms then
 * pass that sum through octalOfSum, so the text is always three digits. The PermissionBits set
 * operations change rawValue in place and report which bits they touched.
 */
#include "host/file_permissions.h"

#include <array>
#include <stdexcept>

namespace kalvex::host {
namespace {

// Digits above the last three are dropped: 420 gives "644", so {6, 4, 4}; 932 (01644) gives the
// same.
std::array<int64_t, 3> digitsOf(int64_t n, const char* what) {
  if (n < 0) throw std::invalid_argument(std::string("A ") + what + " cannot be negative: " + std::to_string(n));
  const std::string text = threeDigitOctal(n);
  return {text[0] - '0', text[1] - '0', text[2] - '0'};
}

// Octal of a sum that can be negative when a field was set out of range: shown as its
// two's-complement bits, so the text stays three octal digits.
std::string octalOfSum(int64_t n) { return threeDigitOctal(static_cast<int64_t>(static_cast<uint64_t>(n) & 0777)); }

}  // namespace

// The returned member is `m` itself, not only its new bits: with rawValue 6, inserting 4 gives
// {false, 4}, and inserting 5 gives {true, 5} and leaves rawValue 7.
std::pair<bool, PermissionBits> PermissionBits::insert(PermissionBits m) {
  const bool added = !contains(m);
  rawValue |= m.rawValue;
  return {added, m};
}

// The overlap is taken before clearing: rawValue 6 minus 5 reports 4 and leaves 2.
std::optional<PermissionBits> PermissionBits::remove(PermissionBits m) {
  const int64_t common = rawValue & m.rawValue;
  rawValue &= ~m.rawValue;
  return common == 0 ? std::nullopt : std::optional<PermissionBits>(PermissionBits(common));
}

// With rawValue 6, updating with 3 reports 2 and leaves 7.
std::optional<PermissionBits> PermissionBits::update(PermissionBits m) {
  const int64_t common = rawValue & m.rawValue;
  rawValue |= m.rawValue;
  return common == 0 ? std::nullopt : std::optional<PermissionBits>(PermissionBits(common));
}

// Only bits 4, 2 and 1 are looked at, so raw 13 (8 + 4 + 1) shows as "r-x".
std::string PermissionBits::description() const {
  return {rawValue & 4 ? 'r' : '-', rawValue & 2 ? 'w' : '-', rawValue & 1 ? 'x' : '-'};
}

// Works on the unsigned bits, so a negative input yields the last digits of its two's complement.
// The do-while gives "0" for zero, which is then padded to "000"; 8 gives "10", padded to "010".
std::string threeDigitOctal(int64_t n) {
  std::string digits;
  auto value = static_cast<uint64_t>(n);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
    value /= 8;
  } while (value != 0);
  if (digits.size() > 2) return digits.substr(digits.size() - 3);
  return std::string(3 - digits.size(), '0') + digits;
}

// The fields start out empty and are then set from the digits: 420 gives user 6, group 4 and other
// 4.
FilePermissions::FilePermissions(int64_t permissions) : FilePermissions({}, {}, {}) {
  const auto d = digitsOf(permissions, "permission number");
  user = PermissionBits(d[0]);
  group = PermissionBits(d[1]);
  other = PermissionBits(d[2]);
}

// 18 is "022", so each digit is taken from 7, giving 7, 5, 5 (0755).
FilePermissions FilePermissions::fromUmask(int64_t umask) {
  const auto d = digitsOf(umask, "umask");
  return {PermissionBits(7 - d[0]), PermissionBits(7 - d[1]), PermissionBits(7 - d[2])};
}

namespace {

// Wrapping arithmetic: fields set near the ends of the 64-bit range must not overflow.
int64_t tripletValue(uint64_t u, uint64_t g, uint64_t o) { return static_cast<int64_t>(u * 64 + g * 8 + o); }

}  // namespace

// User 6, group 4 and other 4 give 6*64 + 4*8 + 4 = 420.
int64_t FilePermissions::decimal() const {
  return tripletValue(static_cast<uint64_t>(user.rawValue), static_cast<uint64_t>(group.rawValue),
                      static_cast<uint64_t>(other.rawValue));
}
// Each field is taken from 7 first: 0644 gives 1, 3, 3, so 64 + 24 + 3 = 91 (0133).
int64_t FilePermissions::umaskDecimal() const {
  return tripletValue(7 - static_cast<uint64_t>(user.rawValue), 7 - static_cast<uint64_t>(group.rawValue),
                      7 - static_cast<uint64_t>(other.rawValue));
}
std::string FilePermissions::octal() const { return octalOfSum(decimal()); }
std::string FilePermissions::umaskOctal() const { return octalOfSum(umaskDecimal()); }
// The leading "-" stands where a listing shows the file type: 420 gives "-rw-r--r--".
std::string FilePermissions::symbolic() const {
  return "-" + user.description() + group.description() + other.description();
}
std::string FilePermissions::description() const {
  return "Permissions u+" + user.description() + ", g+" + group.description() + ", o+" + other.description();
}

}  // namespace kalvex::host

// Unix permission triplets and umasks, in integer, octal, symbolic and umask forms.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace kalvex::host {

// The read/write/execute flags of one class of users: a bit set over any 64-bit value
// (nothing is masked; only bits 4, 2 and 1 have names and show in the description).
struct PermissionBits {
  int64_t rawValue = 0;

  static const PermissionBits read, write, execute;

  constexpr PermissionBits() = default;
  constexpr explicit PermissionBits(int64_t raw) : rawValue(raw) {}
  constexpr PermissionBits(std::initializer_list<PermissionBits> members) {
    for (PermissionBits m : members) rawValue |= m.rawValue;
  }
  static constexpr PermissionBits fromUmaskValue(int64_t umaskValue) { return PermissionBits(7 - umaskValue); }
  constexpr int64_t umaskValue() const { return 7 - rawValue; }

  constexpr PermissionBits unionWith(PermissionBits o) const { return PermissionBits(rawValue | o.rawValue); }
  constexpr PermissionBits intersection(PermissionBits o) const { return PermissionBits(rawValue & o.rawValue); }
  constexpr PermissionBits symmetricDifference(PermissionBits o) const { return PermissionBits(rawValue ^ o.rawValue); }
  constexpr PermissionBits subtracting(PermissionBits o) const { return PermissionBits(rawValue & ~o.rawValue); }

  constexpr bool contains(PermissionBits m) const { return (rawValue & m.rawValue) == m.rawValue; }
  constexpr bool isSuperset(PermissionBits m) const { return contains(m); }
  constexpr bool isSubset(PermissionBits m) const { return (rawValue & m.rawValue) == rawValue; }
  constexpr bool isDisjoint(PermissionBits m) const { return (rawValue & m.rawValue) == 0; }
  constexpr bool isEmpty() const { return rawValue == 0; }

  // Whether anything was added, and the member.
  std::pair<bool, PermissionBits> insert(PermissionBits m);
  // The bits that were there and are now cleared, or nothing when none were.
  std::optional<PermissionBits> remove(PermissionBits m);
  // Adds the member; the bits of it that were already there, or nothing.
  std::optional<PermissionBits> update(PermissionBits m);

  // "rwx" with "-" for each flag that is not set.
  std::string description() const;

  constexpr bool operator==(const PermissionBits&) const = default;
};

inline constexpr PermissionBits PermissionBits::read{4};
inline constexpr PermissionBits PermissionBits::write{2};
inline constexpr PermissionBits PermissionBits::execute{1};

// A file's permission triplet. Conversions look only at the last three octal digits of a
// number; a field set above 7 keeps its value and counts in full in `decimal`.
struct FilePermissions {
  PermissionBits user, group, other;

  FilePermissions(PermissionBits user, PermissionBits group, PermissionBits other)
      : user(user), group(group), other(other) {}
  // From a permission number such as 420 (0644). Negative numbers are refused
  // (std::invalid_argument): the forms have no meaning for them.
  explicit FilePermissions(int64_t permissions);
  // The permissions a umask such as 18 (022) leaves; negative umasks are refused likewise.
  static FilePermissions fromUmask(int64_t umask);

  std::string octal() const;
  int64_t decimal() const;
  std::string symbolic() const;
  std::string description() const;
  std::string umaskOctal() const;
  int64_t umaskDecimal() const;
};

// The last three base-8 digits of a non-negative number, zero-padded ("644" for 420).
std::string threeDigitOctal(int64_t n);

}  // namespace kalvex::host

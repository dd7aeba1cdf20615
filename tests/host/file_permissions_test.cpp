/*
 * Checks how FilePermissions converts between a decimal number, a umask, three-digit octal text
 * and symbolic text, how it treats out-of-range and negative input, and how PermissionBits behaves
 * as a set of read, write and execute bits.
 */
#include "host/file_permissions.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvex::host {
namespace {

// One table row. `from` labels the row in failure traces, and the other fields hold the expected
// result of each accessor.
struct PermissionsCase {
  const char* from;
  FilePermissions permissions;
  const char* user;
  const char* group;
  const char* other;
  const char* octal;
  int64_t decimal;
  const char* symbolic;
  const char* umaskOctal;
  int64_t umaskDecimal;
};

// Worked example: 420 is octal 0644, which gives rw-, r-- and r--. Its umask is 0777 minus 0644,
// which is 0133, or 91 in decimal. For the second row, a umask of 18 is octal 022, and 0777 with
// those bits cleared is 0755, or 493.
TEST(FilePermissions, ConvertsBetweenNumberUmaskOctalAndSymbolicForms) {
  const PermissionsCase cases[] = {
      {"420", FilePermissions(420), "rw-", "r--", "r--", "644", 420, "-rw-r--r--", "133", 91},
      {"umask 18", FilePermissions::fromUmask(18), "rwx", "r-x", "r-x", "755", 493, "-rwxr-xr-x", "022", 18},
      {"0", FilePermissions(0), "---", "---", "---", "000", 0, "----------", "777", 511},
      {"umask 0", FilePermissions::fromUmask(0), "rwx", "rwx", "rwx", "777", 511, "-rwxrwxrwx", "000", 0},
      // Only the last three octal digits count.
      {"512", FilePermissions(512), "---", "---", "---", "000", 0, "----------", "777", 511},
      {"1005 (01755)", FilePermissions(1005), "rwx", "r-x", "r-x", "755", 493, "-rwxr-xr-x", "022", 18},
      // Digits are read from the left of the padded text.
      {"5", FilePermissions(5), "---", "---", "r-x", "005", 5, "-------r-x", "772", 506},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(c.permissions.user.description(), c.user);
    EXPECT_EQ(c.permissions.group.description(), c.group);
    EXPECT_EQ(c.permissions.other.description(), c.other);
    EXPECT_EQ(c.permissions.octal(), c.octal);
    EXPECT_EQ(c.permissions.decimal(), c.decimal);
    EXPECT_EQ(c.permissions.symbolic(), c.symbolic);
    EXPECT_EQ(c.permissions.umaskOctal(), c.umaskOctal);
    EXPECT_EQ(c.permissions.umaskDecimal(), c.umaskDecimal);
  }
  EXPECT_EQ(FilePermissions(420).description(), "Permissions u+rw-, g+r--, o+r--");
}

// Setting user to 12 keeps 12 and counts it as 12*64 in decimal(), but description() shows only
// the low three bits: 12 is 8+4, so it shows r--.
TEST(FilePermissions, FieldsOutOfRangeAndNegativeInputs) {
  FilePermissions p(0644);
  p.user = PermissionBits(12);  // above 7: kept, counted in full, only bits 4, 2, 1 shown
  EXPECT_EQ(p.user.rawValue, 12);
  EXPECT_EQ(p.decimal(), 12 * 64 + 4 * 8 + 4);
  EXPECT_EQ(p.octal(), threeDigitOctal(12 * 64 + 36));
  EXPECT_EQ(p.user.description(), "r--");
  p.user = PermissionBits(std::numeric_limits<int64_t>::max());  // wraps, does not trap
  (void)p.decimal();
  (void)p.umaskOctal();

  // Negative permissions or umasks throw rather than wrap.
  EXPECT_THROW(FilePermissions(-1), std::invalid_argument);
  EXPECT_THROW(FilePermissions::fromUmask(-18), std::invalid_argument);
}

TEST(PermissionBits, SetOperationsAndUmaskForm) {
  using P = PermissionBits;
  // A umask value is the complement within 7: 2 is write, so the result is read plus execute (5),
  // and umaskValue() gives back 2.
  EXPECT_EQ(P::fromUmaskValue(2).rawValue, 5);
  EXPECT_EQ(P::fromUmaskValue(2).description(), "r-x");
  EXPECT_EQ(P::fromUmaskValue(2).umaskValue(), 2);
  // Bit 8 is not shown, so 8 reads as none and 15 reads as rwx.
  EXPECT_EQ(P(8).description(), "---");
  EXPECT_EQ(P(15).description(), "rwx");

  const P rw{P::read, P::write};
  EXPECT_EQ(rw.rawValue, 6);
  EXPECT_EQ(P({}).rawValue, 0);
  EXPECT_TRUE(rw.contains(P::read));
  EXPECT_FALSE(rw.contains(P::execute));
  EXPECT_TRUE(P::read.isSubset(rw));
  EXPECT_TRUE(rw.isDisjoint(P::execute));
  // {read, write} against {write, execute} leaves read plus execute, which is 4+1=5.
  EXPECT_EQ(rw.symmetricDifference(P{P::write, P::execute}).rawValue, 5);
  EXPECT_EQ(rw.subtracting(P::write), P::read);

  P bits = P::read;
  // insert reports whether the member was new, together with the member, so adding write a second
  // time reports false.
  EXPECT_EQ(bits.insert(P::write), std::make_pair(true, P::write));
  EXPECT_EQ(bits.insert(P::write), std::make_pair(false, P::write));
  // remove returns the part it actually removed, or nullopt if nothing was removed. Removing
  // {write, execute} from {read, write} gives write.
  EXPECT_EQ(bits.remove(P::execute), std::nullopt);
  EXPECT_EQ(bits.remove(P{P::write, P::execute}), P::write);
  // update returns the part that was already present (read) and leaves read plus execute, which is
  // 5.
  EXPECT_EQ(bits.update(P{P::read, P::execute}), P::read);
  EXPECT_EQ(bits.rawValue, 5);
  EXPECT_TRUE(P().isEmpty());
}

}  // namespace
}  // namespace kalvex::host

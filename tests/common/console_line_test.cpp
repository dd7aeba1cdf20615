/*
 * Checks that controlEscaped turns each control byte, including NUL and DEL, into a visible
 * escape, while printable text and multi-byte UTF-8 letters pass through unchanged.
 */
#include "common/console_line.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(ConsoleLineTest, ControlCharactersAreEscapedAndEverythingElseKept) {
  // The NUL case is built with an explicit length of 8, since a C-string literal would end at the
  // zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, ümlaut", "plain text, ümlaut"},
      {"two\nlines", "two\\nlines"},
      {"tab\there\rback", "tab\\there\\rback"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
  };
  for (const auto& [raw, printed] : cases) EXPECT_EQ(controlEscaped(raw), printed) << printed;
}

}  // namespace
}  // namespace kalvex

/*
 * Writes plain diagnostic text to standard output, flushing after each write, and prepares that
 * text. It can wrap text in terminal colour codes and turn control bytes into visible escapes.
 */
#include "common/console_line.h"

#include <unistd.h>

#include <cstdio>

namespace kalvex {

void printPart(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// One write, so that a line from another thread never lands inside it.
void printLine(const std::string& line) { printPart(line + "\n"); }

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::string colouredText(std::string_view sgr, std::string_view text, bool coloured) {
  if (!coloured) return std::string(text);
  return "\x1b[" + std::string(sgr) + "m" + std::string(text) + "\x1b[0m";
}

std::string controlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 text survives; 0x7F falls
    // through to the hex branch.
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      // Each remaining byte becomes two hex digits, high half first: byte 0x1b gives kHex[1] and
      // kHex[0xb], so "\x1b".
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace kalvex

// Plain diagnostic lines on standard output, apart from the leveled log. Lines can come from the
// service loop and the host's thread at once, so each is written whole in one call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kalvex {

// Where a component writes its plain lines; tests capture them.
using ConsoleLine = std::function<void(const std::string& line)>;

// Writes `line` and a line end to standard output and flushes.
void printLine(const std::string& line);

// Writes `text` as it is to standard output and flushes: a part of a text too long to hold whole,
// written in several calls (a line from elsewhere may come between two parts).
void printPart(std::string_view text);

// Whether standard output is a terminal. Colour codes are written only then: a file or a pipe
// gets the plain text.
bool standardOutputIsTerminal();

// `text` in the terminal colour `sgr` (the parameters of a select-graphic-rendition sequence,
// such as "35" or "38;5;208") when `coloured`, else `text` as it is.
std::string colouredText(std::string_view sgr, std::string_view text, bool coloured);

// `text` with its control characters written as escapes ("\n", "\t", "\r", else "\xNN"), so
// that text from outside the process cannot forge extra lines or terminal sequences when printed.
std::string controlEscaped(std::string_view text);

}  // namespace kalvex

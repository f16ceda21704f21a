// Console output: all informational output goes through one 80-character
// line buffer that knows where a console line ends, pages on request with a
// "More" prompt, and is silenced by the job's silent setting. Errors and
// warnings go to standard error, unbuffered and never silenced.
//
// Progress figures are rewritten in place (backspaces) only on a terminal;
// when standard output is a pipe or a file, a line is written once it is
// complete, holding what a terminal would show at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qarvo {

constexpr int kLineWidth = 80;

// The console line break, the system's own (platform.h).
inline const std::string_view& kLineBreak = kConsoleLineBreak;

// Start-up: take the output handle and measure the page length.
void initOutput();

void writeText(const char* text, size_t length);
void writeText(std::string_view text);
// Member data sent to the console: shown even when output is silenced.
void writeTextUnsilenced(const char* text, size_t length);
void printText(const char* text);
void printLine(const char* text);
void endLine();
// The terminal's echo of Enter has ended the current line: a new line starts
// without a line break being written.
void lineEndedByTerminal();
void flushOutput();
void printChar(char c);
void printCharLine(char c);
void printNumber(long long n);
void printSpaces(int n);
void printFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void eraseBack(int n);
// Names and comments as they are shown: every byte below 0x20, and 0x7F,
// in caret notation ("^[" for Esc, "^?" for 0x7F), so that nothing read
// from an archive or a directory can drive the terminal or forge a line. A
// comment keeps its line breaks (CR and LF).
std::string visibleText(std::string_view text);
std::string visibleComment(std::string_view text);
void printVisible(std::string_view text);
void printComment(std::string_view text);
void setPaging(bool on);
void resetPaging();
bool pagingOn();
int pageRows();

// Standard error: each first flushes standard output.
void errorText(std::string_view text);
void errorLine(std::string_view text);
void errorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress printers.
void showPercent(unsigned percent);
void showRatio(unsigned tenths);
void showMethod(int method);
const char* methodLabel(int method);
void showBanner();

// An option line of a command header: the option mark, then the text. The
// mark is a diamond (U+2666) on a UTF-8 console, else `*`.
void printOptionLine(std::string_view text);
// A name (shown as printVisible shows it) padded with spaces to 13
// characters (at least one space), flushed.
void printPaddedName(std::string_view name);

}  // namespace qarvo

// Console output: all informational output goes through one 80-character
// line buffer that knows where a console line ends, pages on request with a
// "More" prompt, and is silenced by the job's silent setting. Errors and
// warnings go to standard error, unbuffered and never silenced.
#pragma once

#include <cstdint>
#include <string_view>

namespace qarvo {

constexpr int kLineWidth = 80;

// The console line break. Linux consoles take "\n"; a Windows build writes
// "\r\n".
constexpr std::string_view kLineBreak = "\n";

// Start-up: take the output handle and measure the page length.
void initOutput();

void writeText(const char* text, size_t length);
void writeText(std::string_view text);
// Member data sent to the console: shown even when output is silenced.
void writeTextUnsilenced(const char* text, size_t length);
void printText(const char* text);
void printLine(const char* text);
void endLine();
void flushOutput();
void printChar(char c);
void printCharLine(char c);
void printNumber(long long n);
void printSpaces(int n);
void printFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void eraseBack(int n);
void printFiltered(const char* text, size_t length);   // drops byte 19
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

// An option line of a command header: byte 4, then the text.
void printOptionLine(std::string_view text);
// A name padded with spaces to 13 characters (at least one space), flushed.
void printPaddedName(std::string_view name);

}  // namespace qarvo

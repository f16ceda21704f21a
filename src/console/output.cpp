// The console line buffer. Characters collect in an 80-byte line; a line
// feed or a full line ends it and writes it with one system call, and the
// paging counter decides whether the "More" prompt comes next. Progress
// figures are rewritten in place with backspaces, so the buffer keeps two
// marks: lineEnd (what was put in) and flushed (what was already written).
// Off a terminal the figures are not flushed, and erasing them only takes
// them back out of the buffer: the line goes out once, as it ends.
#include "console/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/settings.h"
#include "console/texts.h"
#include "platform/platform.h"

namespace qarvo {
namespace {

// Between calls flushed never passes lineEnd, and lineEnd stays below kLineWidth, because
// writeText ends a line the moment it fills; the store in writeText relies on that.
struct OutputState {
  FileHandle outHandle = kInvalidHandle;
  char lineBuffer[kLineWidth] = {};
  int lineEnd = 0;
  int flushed = 0;
  bool paging = false;
  int pageRows = 23;
  // Starting at -1 gives the first page one line more than later ones: with 23 rows the prompt
  // comes after 24 lines, then after 23 more once Space sets the count to 0.
  int linesShown = -1;
  bool unsilenced = false;   // console output of members shows even when silent
  bool inPlace = false;          // standard output is a terminal
  std::string_view optionMark = "*";
};

OutputState out;

const ConsoleSettings kDefaultSettings;
// Points at the caller's record rather than a copy, so later changes to it take effect at once and
// it must outlive its use here.
const ConsoleSettings* settings = &kDefaultSettings;
bool pauseCancelled = false;

const char kMorePrompt[] = "More - Space for next screen, Enter for next line, Esc to abort";

// The silent setting is applied here and not in writeText, so a silenced run still fills the
// buffer, moves its marks and counts lines. The handle is fetched on demand for output that comes
// before initOutput.
void rawWrite(const char* data, size_t length) {
  if ((settings->silent && !out.unsilenced) || length == 0) return;
  if (out.outHandle == kInvalidHandle) out.outHandle = standardHandle(StdStream::Output);
  uint32_t done = 0;
  writeFile(out.outHandle, data, static_cast<uint32_t>(length), &done);
}

void rawWriteError(std::string_view text) {
  uint32_t done = 0;
  writeFile(standardHandle(StdStream::Error), text.data(), static_cast<uint32_t>(text.size()), &done);
}

void morePrompt() {
  // Keys typed ahead are dropped before the prompt appears, so that they cannot answer it; nextKey
  // is used because it does not empty the input again.
  flushConsoleInput();
  rawWrite(kMorePrompt, sizeof kMorePrompt - 1);
  int key;
  do {
    key = consoleIo().nextKey();
  } while (key != ' ' && key != 13 && key != 27);
  // The prompt is 63 characters long, so 65 spaces between two carriage returns blank it and leave
  // the cursor at the start of the line. Both writes bypass the line buffer and therefore do not
  // count as a line. A longer prompt needs a longer erase.
  char erase[67];
  erase[0] = '\r';
  memset(erase + 1, ' ', 65);
  erase[66] = '\r';
  rawWrite(erase, sizeof erase);
  if (key == 27) fatalError(Fatal::QuietStop, nullptr);
  // After Enter the count is one short of a page, so the next endLine prompts again; after Space a
  // whole page follows.
  out.linesShown = key == 13 ? out.pageRows - 1 : 0;
}

}  // namespace

void useConsoleSettings(const ConsoleSettings* given) {
  settings = given ? given : &kDefaultSettings;
  pauseCancelled = false;
}
const ConsoleSettings& consoleSettings() { return *settings; }
bool warningPauseOn() { return settings->warningPause && !pauseCancelled; }
void cancelWarningPause() { pauseCancelled = true; }

// Overwrites pageRows with the measured height, so setPaging has to come later for a moreLines
// setting to hold.
void initOutput() {
  out.outHandle = standardHandle(StdStream::Output);
  int columns = 0;
  int lines = 0;
  consoleSize(out.outHandle, &columns, &lines);
  out.pageRows = lines;
  out.linesShown = -1;
  out.lineEnd = out.flushed = 0;
  out.inPlace = isTerminal(out.outHandle);
  out.optionMark = consoleUsesUtf8() ? "\u2666" : "*";
}

// The rest of the line and its break go out in one write.
void endLine() {
  // Only the part not yet written goes out: with 50 characters in the line and 20 flushed, 30 are
  // sent with the break.
  int pending = out.lineEnd - out.flushed;
  char line[kLineWidth + 2];
  std::memcpy(line, out.lineBuffer + out.flushed, static_cast<size_t>(pending));
  size_t length = static_cast<size_t>(pending);
  // A full 80-character write has already wrapped on the console.
  if (pending < kLineWidth) {
    std::memcpy(line + length, kLineBreak.data(), kLineBreak.size());
    length += kLineBreak.size();
  }
  rawWrite(line, length);
  // The marks are cleared before the prompt because Esc there ends in fatalError, which flushes
  // the buffer and would otherwise write this line a second time.
  out.lineEnd = out.flushed = 0;
  if (!out.paging) return;
  if (++out.linesShown >= out.pageRows) morePrompt();
}

void lineEndedByTerminal() {
  // The flush has to precede the reset, or pending characters would be lost. The paging count does
  // not move.
  flushOutput();
  out.lineEnd = out.flushed = 0;
}

void writeText(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    char c = text[i++];
    if (c == '\n') {
      endLine();
      // A carriage return right after a line feed belongs to the same break and is dropped, but
      // only when both arrive in one call.
      if (i < length && text[i] == '\r') ++i;
      continue;
    }
    out.lineBuffer[out.lineEnd++] = c;
    if (out.lineEnd == kLineWidth) endLine();
  }
}

void writeTextUnsilenced(const char* text, size_t length) {
  // The flag lifts the silent check in rawWrite just while this text passes through the buffer.
  out.unsilenced = true;
  writeText(text, length);
  out.unsilenced = false;
}

void writeText(std::string_view text) { writeText(text.data(), text.size()); }
void printText(const char* text) { writeText(text, strlen(text)); }

void printLine(const char* text) {
  printText(text);
  endLine();
}

void flushOutput() {
  rawWrite(out.lineBuffer + out.flushed, static_cast<size_t>(out.lineEnd - out.flushed));
  // The characters stay in the buffer and only the mark moves, so lineEnd still tells the column
  // and a line still ends at 80.
  out.flushed = out.lineEnd;
}

void printChar(char c) { writeText(&c, 1); }

void printCharLine(char c) {
  printChar(c);
  endLine();
}

void printNumber(long long n) {
  char digits[24];
  int length = snprintf(digits, sizeof digits, "%lld", n);
  writeText(digits, static_cast<size_t>(length));
}

void printSpaces(int n) {
  char piece[256];
  memset(piece, ' ', sizeof piece);
  // Written in pieces of at most 256, so 300 goes out as 256 and 44; zero or a negative count
  // writes nothing.
  while (n > 0) {
    int chunk = n > 256 ? 256 : n;
    writeText(piece, static_cast<size_t>(chunk));
    n -= chunk;
  }
}

void printFormat(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the full text would have had, so it is capped at the 511
  // characters that fit; longer text is cut.
  writeText(text, static_cast<size_t>(length < 511 ? length : 511));
}

void eraseBack(int n) {
  if (n > kLineWidth) return;
  if (!out.inPlace) {
    // Only what has not gone out yet can be taken back.
    out.lineEnd -= std::min(n, out.lineEnd - out.flushed);
    return;
  }
  // The cursor must stand at lineEnd before the backspaces are sent. They only move it, so what is
  // printed next overwrites the old characters; both marks step back alike, from 20 to 16 for n =
  // 4.
  flushOutput();
  char backspaces[kLineWidth];
  memset(backspaces, 8, static_cast<size_t>(n));
  rawWrite(backspaces, static_cast<size_t>(n));
  out.lineEnd = out.lineEnd > n ? out.lineEnd - n : 0;
  out.flushed = out.flushed > n ? out.flushed - n : 0;
}

namespace {

// The unsigned parameter keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative
// and being taken for control bytes.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string withCarets(std::string_view text, bool keepLineBreaks) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!isControl(byte) || (keepLineBreaks && (c == '\r' || c == '\n'))) {
      shown.push_back(c);
      continue;
    }
    shown.push_back('^');
    // Flipping bit 0x40 gives the letter of the notation: 0x1B becomes 0x5B, '[', and 0x7F becomes
    // 0x3F, '?'.
    shown.push_back(static_cast<char>(byte ^ 0x40));
  }
  return shown;
}

}  // namespace

std::string visibleText(std::string_view text) { return withCarets(text, false); }
std::string visibleComment(std::string_view text) { return withCarets(text, true); }
void printVisible(std::string_view text) { writeText(visibleText(text)); }
void printComment(std::string_view text) { writeText(visibleComment(text)); }

void setPaging(bool on) {
  out.paging = on;
  // Without a positive moreLines the height already in pageRows stays. The line count is left
  // alone; resetPaging restarts it.
  if (on && settings->moreLines > 0) out.pageRows = settings->moreLines;
}

void resetPaging() { out.linesShown = -1; }
bool pagingOn() { return out.paging; }
int pageRows() { return out.pageRows; }

void errorText(std::string_view text) {
  flushOutput();
  rawWriteError(text);
}

void errorLine(std::string_view text) {
  errorText(text);
  rawWriteError(kLineBreak);
}

void errorFormat(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  errorText(std::string_view(text, static_cast<size_t>(length < 511 ? length : 511)));
}

void showPercent(unsigned percent) {
  printFormat("%2u%%", percent);
  // Off a terminal the figure stays unflushed, so that eraseBack can still take it out of the
  // buffer.
  if (out.inPlace) flushOutput();
}

void showRatio(unsigned tenths) {
  // Four characters is the width of "100%", the figure this ratio replaces; 456 tenths then print
  // as "(45.6%)".
  eraseBack(4);
  printFormat("(%2u.%u%%)", tenths / 10, tenths % 10);
}

// The labels of the named methods are padded to 17 characters, so what follows them starts in the
// same column.
const char* methodLabel(int method) {
  switch (method) {
    case 0: return "Storing          ";
    case 1: case 2: case 3: case 4: case 5: return "?";
    case 6: return "Imploding        ";
    case 7: return "Tokenizing       ";
    case 8: case 9: return "Deflating        ";
    case 10: return "DCL Imploding    ";
    default: return method < 0 ? "?" : "Unknown   ";
  }
}

void showMethod(int method) {
  printText(methodLabel(method));
  if (out.inPlace) flushOutput();
}

void showBanner() {
  printFormat(texts::kBannerFormat.data(), "Version 2.50", "Windows 95/NT", "4-15-1998");
}

void printOptionLine(std::string_view text) {
  writeText(out.optionMark);
  writeText(text);
  endLine();
}

void printPaddedName(std::string_view name) {
  std::string shown = visibleText(name);
  writeText(shown);
  // The width is taken after the caret conversion, which can lengthen a name: 8 characters get 5
  // spaces, 13 or more get one.
  printSpaces(shown.size() < 13 ? static_cast<int>(13 - shown.size()) : 1);
  if (out.inPlace) flushOutput();
}

}  // namespace qarvo

// The console line buffer: where lines end, how full lines and carriage
// returns are written, progress figures, paging keys and silence.
#include "console/output.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/errors.h"
#include "console/settings.h"
#include "support/redirect.h"

namespace qarvo {
namespace {

using testing::Capture;
using testing::StdinFeed;

class OutputTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    setPaging(false);
  }
};

std::string written(const std::string& text) {
  Capture capture;
  initOutput();
  writeText(text);
  flushOutput();
  return capture.text();
}

TEST_F(OutputTest, LineEndsAndFullLines) {
  const std::string eighty(80, 'x');
  const std::string ninety(90, 'y');
  struct Case {
    std::string in, out;
  } cases[] = {
      {eighty + "\n", eighty + "\n"},               // a full line wraps; the feed adds a lone break
      {std::string(79, 'x') + "\n", std::string(79, 'x') + "\n"},
      {ninety, ninety},                             // pieces of 80 without a break
      {"a\n\rb", "a\nb"},                           // "\n\r" ends one line
      {"a\r\nb", "a\r\nb"},                         // "\r\n" keeps the carriage return
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.in), c.out) << c.in.size();
}

// Off a terminal no figure goes out before its line ends, and erasing takes
// it back out of the buffer: the line holds what a terminal would show
// last. (On a terminal the figures are rewritten in place; the end-to-end
// tests see that through a pseudo-terminal.)
TEST_F(OutputTest, OffATerminalProgressLeavesTheFinalLineOnly) {
  Capture capture;
  initOutput();
  printPaddedName("a.txt");
  showMethod(8);
  eraseBack(3);
  showPercent(7);
  eraseBack(3);
  showPercent(42);
  showRatio(1000);
  endLine();
  printText("12345");
  flushOutput();
  eraseBack(3);   // what is out already stays
  endLine();
  EXPECT_EQ(capture.text(), "a.txt        Deflating    (100.0%)\n12345\n");
}

TEST_F(OutputTest, MethodLabels) {
  EXPECT_STREQ(methodLabel(0), "Storing          ");
  EXPECT_STREQ(methodLabel(3), "?");
  EXPECT_STREQ(methodLabel(9), "Deflating        ");
  EXPECT_STREQ(methodLabel(10), "DCL Imploding    ");
  EXPECT_STREQ(methodLabel(99), "Unknown   ");
}

TEST_F(OutputTest, SilentWritesNothingButErrorsStillShow) {
  settings.silent = 1;
  Capture out(1);
  Capture err(2);
  printLine("hidden");
  errorLine("shown");
  EXPECT_EQ(err.text(), "shown\n");
  EXPECT_EQ(out.text(), "");
}

TEST_F(OutputTest, ControlBytesShowInCaretNotation) {
  struct Case {
    std::string in, name, comment;
  } cases[] = {
      {"plain \xc3\xa9", "plain \xc3\xa9", "plain \xc3\xa9"},   // UTF-8 passes
      {"\x1b]0;t\x07", "^[]0;t^G", "^[]0;t^G"},
      {"a\nb\rc\x7f\x13", "a^Jb^Mc^?^S", "a\nb\rc^?^S"},          // comments keep CR and LF
      {std::string("\0x", 2), "^@x", "^@x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visibleText(c.in), c.name) << c.in;
    EXPECT_EQ(visibleComment(c.in), c.comment) << c.in;
  }
}

// With three lines a page the first prompt comes after four lines (the
// first screen holds one more); Enter shows one more line, Space a page.
TEST_F(OutputTest, PagingKeys) {
  settings.moreLines = 3;
  StdinFeed keys("x\n ");
  Capture capture;
  initOutput();
  setPaging(true);
  for (int i = 1; i <= 7; ++i) printLine(std::to_string(i).c_str());
  setPaging(false);
  const std::string prompt = "More - Space for next screen, Enter for next line, Esc to abort";
  const std::string erase = "\r" + std::string(65, ' ') + "\r";
  EXPECT_EQ(capture.text(), "1\n2\n3\n4\n" + prompt + erase + "5\n" + prompt + erase + "6\n7\n");
}

TEST_F(OutputTest, EscAtThePromptEndsTheRunQuietly) {
  EXPECT_EXIT(
      {
        settings.moreLines = 1;
        StdinFeed keys("\x1b");
        initOutput();
        setPaging(true);
        for (int i = 0; i < 5; ++i) printLine("line");
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace qarvo

// The three reporters: exact texts on standard error, exit codes, the
// warning pause and the end of input while a key is awaited.
#include "console/errors.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/console_io.h"
#include "console/output.h"
#include "console/settings.h"
#include "support/redirect.h"

namespace qarvo {
namespace {

using ::testing::ExitedWithCode;
using testing::Capture;
using testing::StdinFeed;

class ErrorsTest : public testing::ConsoleTest {};

TEST_F(ErrorsTest, FatalErrorsPrintTheirMessageAndExitWithTheCode) {
  struct Case {
    int code;
    const char* text;
    const char* expected;
  } cases[] = {
      {4, "xyz", "^\n\nQARVO: \\(E4\\) Unknown or illegal option - xyz\n$"},
      {4, "\xe9xyz", "^\n\nQARVO: \\(E4\\) Unknown or illegal option - Unprintable option\n$"},
      {8, nullptr, "^\n\nQARVO: \\(E8\\) Nothing to do!\n$"},
      // A name cannot drive the terminal: its control bytes show as ^X.
      {13, "a\x1b]0;x\x07\n.zip", "^\n\nQARVO: \\(E13\\) Can't open .ZIP file: a\\^\\[]0;x\\^G\\^J\\.zip\n$"},
      {255, "", "^\n\n\nQARVO: \\(E255\\) User pressed control-c or control-break\n$"},
      {103, "ignored", "^\n\nQARVO: \\(E103\\) Insufficient memory - .ZIP central header data\n$"},
      {102, "a.zip", "^\n\nQARVO: \\(E102\\) Insufficient memory - To create .ZIP file: a.zip\n$"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(fatalError(c.code, c.text, 0), ExitedWithCode(c.code), c.expected) << c.code;
}

TEST_F(ErrorsTest, Error102WithoutTextEndsItsLineOnStandardOutput) {
  EXPECT_EXIT(
      {
        Capture out(1);
        fatalError(102, nullptr, 0);
      },
      ExitedWithCode(102), "To create .ZIP file: $");
}

TEST_F(ErrorsTest, QuietStopPrintsNothing) {
  EXPECT_EXIT(fatalError(0, "ignored", 0), ExitedWithCode(0), "^$");
}

// Exit codes stop at 255 here: an internal error exits with its own number,
// clear of the codes of the other errors.
TEST_F(ErrorsTest, InternalErrorAddsTheNameAndExitsWithItsOwnNumber) {
  EXPECT_EXIT(internalError(152, "a.zip"), ExitedWithCode(152),
              "^\nQARVO: \\(Z152\\) No CE signature found  a.zip\n$");
}

TEST_F(ErrorsTest, WarningSetsTheExitCode) {
  Capture err(2);
  warning(4, "file.txt", 1);
  warning(2, "d\rx\x7f", 1);
  EXPECT_EQ(err.text(),
            "QARVO: (W4) Warning! file fails CRC check file.txt\n"
            "QARVO: (W2) Warning! illegal path or drive specified: d^Mx^?\n");
  EXPECT_EQ(exitCode(), 1);
}

TEST_F(ErrorsTest, WarningPauseWaitsForItsKeys) {
  settings.warningPause = 1;
  StdinFeed keys("x c");   // "x" is not an answer; space goes on; "c" ends pausing
  Capture out(1);
  Capture err(2);
  warning(8, "a", 1);
  EXPECT_TRUE(warningPauseOn());
  warning(8, "b", 1);
  EXPECT_FALSE(warningPauseOn());
  warning(8, "c", 1);   // no pause: no key left to read, and none is needed
  const std::string pause = "\nPause - Press Space to continue, <C> to cancel pause or Esc to abort\n";
  EXPECT_EQ(out.text(), pause + pause);
}

TEST_F(ErrorsTest, EscAtTheWarningPauseEndsTheRunWithZero) {
  EXPECT_EXIT(
      {
        settings.warningPause = 1;
        StdinFeed keys("\x1b");
        warning(8, "a", 1);
      },
      ExitedWithCode(0), "");
}

TEST_F(ErrorsTest, EndOfInputWhileAKeyIsAwaitedIsAnError) {
  EXPECT_EXIT(
      {
        StdinFeed keys("");
        consoleIo().getKey();
      },
      ExitedWithCode(255), "End of input while waiting for an answer");
}

TEST_F(ErrorsTest, ControlCReadAsAKeyIsABreak) {
  EXPECT_EXIT(
      {
        StdinFeed keys("\x03");
        consoleIo().getKey();
      },
      ExitedWithCode(255), "User pressed control-c or control-break");
}

}  // namespace
}  // namespace qarvo

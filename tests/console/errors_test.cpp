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
    Fatal error;
    const char* text;
    const char* expected;
  } cases[] = {
      {Fatal::UnknownOption, "xyz", "^\n\nQARVO: \\(E4\\) Unknown or illegal option - xyz\n$"},
      {Fatal::UnknownOption, "\xe9xyz",
       "^\n\nQARVO: \\(E4\\) Unknown or illegal option - Unprintable option\n$"},
      {Fatal::NothingToDo, nullptr, "^\n\nQARVO: \\(E8\\) Nothing to do!\n$"},
      // A name cannot drive the terminal: its control bytes show as ^X.
      {Fatal::CantOpenZip, "a\x1b]0;x\x07\n.zip",
       "^\n\nQARVO: \\(E13\\) Can't open .ZIP file: a\\^\\[]0;x\\^G\\^J\\.zip\n$"},
      {Fatal::UserBreak, "", "^\n\n\nQARVO: \\(E255\\) User pressed control-c or control-break\n$"},
      {Fatal::NoMemoryForCentralHeader, "ignored",
       "^\n\nQARVO: \\(E103\\) Insufficient memory - .ZIP central header data\n$"},
      {Fatal::NoMemoryToCreateZip, "a.zip",
       "^\n\nQARVO: \\(E102\\) Insufficient memory - To create .ZIP file: a.zip\n$"},
  };
  for (const Case& c : cases) {
    int code = static_cast<int>(c.error);
    EXPECT_EXIT(fatalError(c.error, c.text), ExitedWithCode(code), c.expected) << code;
  }
}

TEST_F(ErrorsTest, Error102WithoutTextEndsItsLineOnStandardOutput) {
  EXPECT_EXIT(
      {
        Capture out(1);
        fatalError(Fatal::NoMemoryToCreateZip, nullptr);
      },
      ExitedWithCode(102), "To create .ZIP file: $");
}

TEST_F(ErrorsTest, QuietStopPrintsNothing) {
  EXPECT_EXIT(fatalError(Fatal::QuietStop, "ignored"), ExitedWithCode(0), "^$");
}

// Exit codes stop at 255 here: an internal error exits with its own number,
// clear of the codes of the other errors.
TEST_F(ErrorsTest, InternalErrorAddsTheNameAndExitsWithItsOwnNumber) {
  EXPECT_EXIT(internalError(Internal::NoCentralSignature, "a.zip"), ExitedWithCode(152),
              "^\nQARVO: \\(Z152\\) No CE signature found  a.zip\n$");
}

TEST_F(ErrorsTest, WarningSetsTheExitCode) {
  Capture err(2);
  warning(Warning::FailsCrcCheck, "file.txt", true);
  warning(Warning::IllegalPath, "d\rx\x7f", true);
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
  warning(Warning::CantOpenFile, "a", true);
  EXPECT_TRUE(warningPauseOn());
  warning(Warning::CantOpenFile, "b", true);
  EXPECT_FALSE(warningPauseOn());
  warning(Warning::CantOpenFile, "c", true);   // no pause: no key left to read, and none is needed
  const std::string pause = "\nPause - Press Space to continue, <C> to cancel pause or Esc to abort\n";
  EXPECT_EQ(out.text(), pause + pause);
}

TEST_F(ErrorsTest, EscAtTheWarningPauseEndsTheRunWithZero) {
  EXPECT_EXIT(
      {
        settings.warningPause = 1;
        StdinFeed keys("\x1b");
        warning(Warning::CantOpenFile, "a", true);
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

// ConsoleIo questions answered through standard input: key sets, echo,
// Backspace, hidden passwords and the overwrite question.
#include "console/console_io.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/settings.h"
#include "support/redirect.h"

namespace qarvo {
namespace {

using testing::Capture;
using testing::StdinFeed;

// The base fixture resets the exit code to 0 before each test, so the 1 checked after a warning
// below comes from that warning alone.
class ConsoleIoTest : public testing::ConsoleTest {};

TEST_F(ConsoleIoTest, YesNoAsksAgainAfterAnOtherKey) {
  StdinFeed keys("xn");
  Capture out;
  EXPECT_EQ(consoleIo().askYesNo("Go on"), 0);
  EXPECT_EQ(out.text(), "Go on (<Y>es/<N>o)? x\nGo on (<Y>es/<N>o)? n\n");
}

TEST_F(ConsoleIoTest, ExtendedKeysAreIgnored) {
  // The length 5 is needed because the text starts with a zero byte, which would otherwise end it
  // at once. Bytes 0 and 0xE0 each take the key after them along (H and P), so only y answers,
  // giving 1.
  StdinFeed keys(std::string("\0H\xe0Py", 5));
  Capture out;
  EXPECT_EQ(consoleIo().askYesNo("Q"), 1);
}

TEST_F(ConsoleIoTest, EchoInputWithBackspace) {
  struct Case {
    std::string keys;
    size_t size;
    std::string stored;
    int endKey;
  } cases[] = {
      {"ab\bc\r", 60, "ac", 13},
      {"\b\bz\n", 60, "z", 13},
      {"abcd\r", 3, "ab", 'c'},   // the key past the limit ends input unstored
      {"q\x1b", 60, "q", 27},      // Esc ends input without ending the run
  };
  // Each case gets its own feed, since the third ends with "d\r" still unread. There a size of 3
  // holds two characters and the terminator, so c becomes the end key. Line feed reports 13 like
  // carriage return, and Backspace on an empty buffer does nothing.
  for (const Case& c : cases) {
    StdinFeed keys(c.keys);
    Capture out;
    char buffer[64] = {};
    EXPECT_EQ(consoleIo().readEcho(buffer, c.size), c.endKey);
    EXPECT_EQ(std::string(buffer), c.stored);
  }
}

TEST_F(ConsoleIoTest, HiddenPasswordShowsStarsAndIsAskedAgainWhenTheTwoDiffer) {
  // Four answers: abc and abd differ, so both questions come again and the pair of pw is accepted.
  StdinFeed keys("abc\rabd\rpw\rpw\r");
  Capture out;
  char password[64] = {};
  consoleIo().readPassword(password, sizeof password, true);
  EXPECT_STREQ(password, "pw");
  std::string text = out.text();
  EXPECT_NE(text.find("Type password:***"), std::string::npos);
  EXPECT_NE(text.find("The two passwords differ"), std::string::npos);
  EXPECT_EQ(text.find("abc"), std::string::npos);
}

TEST_F(ConsoleIoTest, PasswordForReadingIsAskedOnce) {
  StdinFeed keys("secret\r");
  Capture out;
  char password[64] = {};
  consoleIo().readPassword(password, sizeof password, false);
  EXPECT_STREQ(password, "secret");
  EXPECT_EQ(out.text(), "Type password:******\n\n");
}

TEST_F(ConsoleIoTest, CommentIsCutTo59Characters) {
  // 70 typed characters give 59, which with a terminator still fits the buffer of 64.
  StdinFeed keys(std::string(70, 'c') + "\r");
  Capture out;
  char buffer[64] = {};
  EXPECT_EQ(consoleIo().editComment("old", 3, buffer), 59);
}

TEST_F(ConsoleIoTest, OverwriteQuestionIsAWarning) {
  // The q is no answer and is passed over; Y comes back in the case it was typed.
  StdinFeed keys("qY");
  Capture err(2);
  EXPECT_EQ(consoleIo().askOverwrite("a.txt"), 'Y');
  EXPECT_EQ(err.text(),
            "QARVO: (W7) Warning! file: a.txt already exists.\n"
            "Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<R>ename/<Esc>)? ");
  EXPECT_EQ(exitCode(), 1);
}

TEST_F(ConsoleIoTest, SilentOverwriteQuestionEndsItsLine) {
  settings.silent = 1;
  StdinFeed keys("v");
  Capture err(2);
  EXPECT_EQ(consoleIo().askOverwriteNoRename("d"), 'v');
  EXPECT_EQ(err.text(),
            "QARVO: (W26) Warning! directory: d already exists. \n"
            "Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<Esc>)? \n");
}

TEST_F(ConsoleIoTest, ReadLineStopsAtTheLineEnd) {
  StdinFeed keys("new name\r\nrest");
  Capture out;
  // Left unset on purpose: the string comparison holds only if readLine writes the terminator
  // itself.
  char buffer[32];
  EXPECT_EQ(consoleIo().readLine("Name? ", buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "new name");
  // Read from a file, the answer is shown after its prompt and ends the line.
  EXPECT_EQ(out.text(), "Name? new name\n");
}

}  // namespace
}  // namespace qarvo

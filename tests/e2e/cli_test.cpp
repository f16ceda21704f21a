// The command line end to end: exit codes and messages of the parser, the
// version command, the configuration questions on a pipe and on a terminal,
// and control-c during a file read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each test starts the built program with one command line and checks its exit code, mostly with
// text it printed on standard output or standard error. Most tests use run(), whose .input holds
// the answers typed ahead. The two terminal tests start a session with runOnTerminal(), send a key
// or a signal once the program is ready for it, and read the exit status from wait(). The fixture
// adds nothing of its own to QarvoTest.
class CliTest : public QarvoTest {};

// The exit code carries one part of the version printed: for 2.50 the bare option and major give
// 2, minor gives 5 and step gives 0. The last case also shows that a slash and capitals are
// accepted.
TEST_F(CliTest, VersionExitCodes) {
  struct Case {
    const char* option;
    int code;
  } cases[] = {{"-version", 2}, {"-version=minor", 5}, {"-version=step", 0}, {"/VERSION=MAJOR", 2}};
  for (const Case& c : cases) {
    RunResult r = run({c.option});
    EXPECT_EQ(r.exitCode, c.code) << r;
    EXPECT_THAT(r.out, HasSubstr("\nVersion 2.50\n")) << r;
    EXPECT_EQ(r.err, "") << r;
  }
}

TEST_F(CliTest, ParserErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    // Compared as a prefix, so the E6 and E10 rows can leave out whatever follows their message.
    std::string err;
  } cases[] = {
      {{"-xyz"}, 4, "\n\nQARVO: (E4) Unknown or illegal option - xyz\n"},
      {{"-"}, 4, "\n\nQARVO: (E4) Unknown or illegal option - \n"},
      {{"-ex"}, 2, "\n\nQARVO: (E2) Ambiguous option or command specified - ex\n"},
      {{"-sort=n"}, 3, "\n\nQARVO: (E3) Ambiguous sub-option specified - n\n"},
      {{"-sort=x"}, 5, "\n\nQARVO: (E5) Unknown or illegal sub-option - sort=x\n"},
      {{"-\xe9t"}, 4, "\n\nQARVO: (E4) Unknown or illegal option - Unprintable option\n"},
      {{"-add", "a*.zip", "file"}, 7, "\n\nQARVO: (E7) Can't create: a*.zip\n"},
      {{"-extract"}, 6, "\n\nQARVO: (E6) No .ZIP file specified"},
      {{"-delete", "arch"}, 10, "\n\nQARVO: (E10) No file(s) specified for deletion"},
      {{"-add", "-sort=crc", "a"}, 5, "\n\nQARVO: (E5) Unknown or illegal sub-option - sort=crc\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.code) << r;
    EXPECT_THAT(r.err, StartsWith(c.err)) << r;
    EXPECT_THAT(r.out, HasSubstr("Version 2.50")) << r;   // the banner came first
  }
}

TEST_F(CliTest, MissingListFileIsReportedWithoutTheBanner) {
  RunResult r = run({"-extract", "a", "@missing.lst"});
  EXPECT_EQ(r.exitCode, 18) << r;
  EXPECT_EQ(r.err, "\n\nQARVO: (E18) Can't open list file: missing.lst\n") << r;
  // Unlike the parser errors above, this failure comes before the banner, so standard output stays
  // empty.
  EXPECT_EQ(r.out, "") << r;
}

TEST_F(CliTest, SilentHidesTheBannerButNotErrors) {
  RunResult r = run({"-silent", "-xyz"});
  EXPECT_EQ(r.exitCode, 4) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_THAT(r.err, HasSubstr("(E4)")) << r;
}

TEST_F(CliTest, RowsWithoutAHandlerPrintANoticeAndGoOn) {
  RunResult r = run({"-id", "-version"});
  // The 2 is the exit code of -version, which proves that the run went on past -id.
  EXPECT_EQ(r.exitCode, 2) << r;
  EXPECT_THAT(r.out, HasSubstr("This option is recognised but does nothing: id\n"
                               "It has no effect on this system. \n\n"))
      << r;
}

TEST_F(CliTest, ConfigurationQuestionsReadScriptedAnswers) {
  // One character answers one question, with no line feed between them: y goes to add, n to
  // extract.
  RunResult r = run({"-configuration", "-exclude=*.bak"}, {.input = "yn"});
  EXPECT_THAT(r.out, HasSubstr("Configure (Apply) specified Exclude value for add  (<Y>es/<N>o)? y\n"
                               "Configure (Apply) specified Exclude value for extract  (<Y>es/<N>o)? n\n"))
      << r;
  // Naming -add settles which command is configured, so the question must not appear even though
  // no answer is at hand.
  RunResult named = run({"-configuration", "-add", "-exclude=*.bak"}, {.input = ""});
  EXPECT_THAT(named.out, Not(HasSubstr("Configure (Apply)"))) << named;
}

TEST_F(CliTest, EndOfInputAtAQuestionIsAnError) {
  RunResult r = run({"-configuration", "-exclude=*.bak"});
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_THAT(r.err, HasSubstr("QARVO: (E255) End of input while waiting for an answer")) << r;
}

TEST_F(CliTest, QuestionsOnATerminalIgnoreArrowKeysAndStopOnControlC) {
  PtySession pty = runOnTerminal({"-configuration", "-more"});
  ASSERT_TRUE(pty.waitFor("More value for add  (<Y>es/<N>o)? "));
  // The arrow key must leave no trace: the final check wants the y directly after the question
  // mark.
  pty.send(keys::kUp);
  pty.send("y");
  ASSERT_TRUE(pty.waitFor("More value for extract  (<Y>es/<N>o)? "));
  pty.send(keys::kControlC);
  EXPECT_EQ(pty.wait().exitCode, 255);
  EXPECT_THAT(pty.output(), HasSubstr("(<Y>es/<N>o)? y"));
  EXPECT_THAT(pty.output(), HasSubstr("User pressed control-c or control-break"));
}

TEST_F(CliTest, ControlCDuringAFileReadEndsTheRunWith255) {
  std::string fifo = (dir / "list.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer keeps the pipe open without writing, so the list file read
  // blocks until the interrupt arrives.
  PtySession pty = runOnTerminal({"-extract", "a", "@list.fifo"});
  // Opening a FIFO for writing blocks until a reader has it open, so once this returns the program
  // has opened its list file. The sleep then gives it time to enter the read.
  int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pty.signal(SIGINT);
  ExitStatus status = pty.wait();
  // Closed only after the program has ended. An earlier close would give the read an end of file,
  // and the run could finish without the interrupt.
  close(writer);
  EXPECT_EQ(status.exitCode, 255) << status;
  EXPECT_THAT(pty.output(), HasSubstr("QARVO: (E255) User pressed control-c or control-break"));
}

}  // namespace
}  // namespace qarvo::test

// The help command end to end: the first screen a -help value selects, the
// topic loop with its messages, the help after error 6, and paging, key
// waits and typing on a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kGeneral = "qarvo25 [command] [options] archive [destination/] [files] [@listfile]\n";
constexpr const char* kAfterScreen = "\n\nEsc ends help; any other key lists the topics.";
constexpr const char* kPrompt = "Show help on: ";
constexpr const char* kNoMatch = "No help topic has that name; try again.";
constexpr const char* kAmbiguous = "That beginning fits several topics; type more of it.";

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HelpCommandTest : public QarvoTest {};

TEST_F(HelpCommandTest, TheFirstScreenFollowsTheTopic) {
  struct Case {
    std::vector<std::string> args;
    const char* shows;
    bool topic;   // a topic's screen rather than the general one
  } cases[] = {
      {{"-help=ext"}, "\nextract\nExtracts members", true},
      {{"-help=-add"}, "\nadd\nAdds files", true},
      {{"/HELP=Sort"}, "\nsort\nSorts the members", true},
      {{"-help=dcl"}, "\nImplode option help screen\n", true},
      {{"-help=e"}, kGeneral, false},
      {{"-help=zzz"}, kGeneral, false},
      {{"-help=links"}, kGeneral, false},
      {{"-help", "-silent"}, kGeneral, false},
      {{"-silent", "-help=fix"}, "fix\nRebuilds", true},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, {.input = "\x1b"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_THAT(r.out, HasSubstr(c.shows)) << r;
    EXPECT_EQ(count(r.out, kGeneral), c.topic ? 0 : 1) << r;
    if (c.topic) {
      EXPECT_THAT(r.out, HasSubstr(std::string(kAfterScreen) + "\n")) << r;
    }
    EXPECT_EQ(count(r.out, kPrompt), 1) << "Esc at the first prompt ends help";
  }
}

TEST_F(HelpCommandTest, TheLoopFindsTopicsAndExplainsFailures) {
  // Through a pipe no key is read after a screen: the topics follow one
  // another.
  std::string typed = std::string("  -add\n") +   // blanks and one dash are passed over
                      "add\n" +
                      "zzz\n" +            // matches nothing
                      "links\n" +          // a row without a handler
                      "ma\n" +             // mask or maximum
                      "--add\n" +          // a minus form: the general screen
                      "\n";                // an empty line ends help
  RunResult r = run({"-help"}, {.input = typed});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(count(r.out, "\nadd\nAdds files"), 2) << r;
  EXPECT_EQ(count(r.out, std::string("\n\n") + kNoMatch), 2) << r;
  EXPECT_EQ(count(r.out, std::string("\n\n") + kAmbiguous), 1) << r;
  EXPECT_EQ(count(r.out, kGeneral), 2) << r;
  EXPECT_EQ(count(r.out, kPrompt), 7) << r;
  EXPECT_THAT(r.out, HasSubstr(std::string(kPrompt) + "  -add\nadd\n")) << r;
}

TEST_F(HelpCommandTest, ErrorSixShowsTheHelpAfterItsMessage) {
  RunResult quiet = run({"-extract"});
  EXPECT_EQ(quiet.exitCode, 6) << quiet;
  EXPECT_EQ(quiet.err, "\n\nQARVO: (E6) No .ZIP file specified\n") << quiet;
  EXPECT_THAT(quiet.out, HasSubstr(kGeneral)) << quiet;

  RunResult asked = run({"-test"}, {.input = "test\n\x1b"});
  EXPECT_EQ(asked.exitCode, 6) << asked;
  EXPECT_THAT(asked.out, HasSubstr("\ntest\nTests members")) << asked;
}

TEST_F(HelpCommandTest, OnATerminalLongScreensPageAndTypingEchoes) {
  PtySession pty = runOnTerminal({"-help=sort"}, {.rows = 12});
  ASSERT_TRUE(pty.waitFor("More - Space for next screen, Enter for next line, Esc to abort"));
  EXPECT_THAT(pty.output(), Not(HasSubstr("EXAMPLE USAGE")));
  pty.send(" ");
  ASSERT_TRUE(pty.waitFor("Esc ends help; any other key lists the topics."));
  pty.send(keys::kDown);   // not a key of its own: ignored
  pty.send("x");
  ASSERT_TRUE(pty.waitFor(kPrompt));
  pty.send("fa\x7f");
  pty.send("ast");
  pty.send(keys::kEnter);
  ASSERT_TRUE(pty.waitFor("Compresses at level 2"));
  ASSERT_TRUE(pty.waitFor("Esc ends help"));
  pty.send(keys::kEscape);
  EXPECT_EQ(pty.wait().exitCode, 0);
  EXPECT_THAT(pty.output(), HasSubstr("fa\b \bast"));
}

}  // namespace
}  // namespace qarvo::test

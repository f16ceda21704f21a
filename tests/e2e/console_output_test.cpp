// What the program writes where a Linux user reads it: a terminal, a pipe,
// a log file. Names and comments from archives cannot drive the terminal;
// help reads topics typed ahead through a pipe; percentages are rewritten in
// place only on a terminal; questions and the messages that end a run end
// their lines with a line feed; the option lines carry a mark the locale
// can show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

class ConsoleOutputTest : public QarvoTest {
 protected:
  RunResult python(const std::string& script) { return runProgram("python3", {"-c", script}, {.cwd = dir.path()}); }

  // A member name that would retitle the terminal, one that would forge a
  // listing line, a member comment that would clear the screen, and an
  // archive comment with a cursor move between its two lines.
  void writeHostileArchive() {
    ASSERT_EQ(python("import zipfile\n"
                     "with zipfile.ZipFile('h.zip','w') as z:\n"
                     "  z.writestr('title\\x1b]0;owned\\x07.txt', 'a')\n"
                     "  i=zipfile.ZipInfo('two\\nlines.txt'); i.comment=b'keep\\r\\nthis\\x1b[2J'; z.writestr(i, 'b')\n"
                     "  z.comment=b'top\\x1b[H\\nend'\n")
                  .exitCode,
              0);
  }
};

TEST_F(ConsoleOutputTest, ControlCharactersFromArchivesShowAsCarets) {
  writeHostileArchive();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;
  } cases[] = {
      {{"h.zip"}, {"title^[]0;owned^G.txt\n", "two^Jlines.txt\n", "keep\r\nthis^[[2J", "top^[[H\nend"}},
      {{"-view=details", "h.zip"}, {"title^[]0;owned^G.txt\n", "two^Jlines.txt\n", "keep\r\nthis^[[2J"}},
      {{"-test", "h.zip"}, {"title^[]0;owned^G.txt", "two^Jlines.txt"}},
      {{"-extract", "h.zip", "out/"}, {"out/title^[]0;owned^G.txt", "out/two^Jlines.txt"}},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r;
    for (const std::string& text : c.shown) EXPECT_THAT(r.out, HasSubstr(text)) << r;
  }
  // Names on disk are the members' own.
  EXPECT_EQ(dir.read("out/two\nlines.txt"), "b");
  EXPECT_EQ(dir.read("out/title\x1b]0;owned\x07.txt"), "a");
  // So are names in warnings.
  RunResult again = run({"-extract", "-overwrite=never", "h.zip", "out/", "two*"});
  EXPECT_THAT(again.out, HasSubstr("out/two^Jlines.txt\n")) << again;
  RunResult asked = run({"-extract", "h.zip", "out/", "two*"}, {.input = "n"});
  EXPECT_THAT(asked.err, HasSubstr("file: out/two^Jlines.txt already exists.\n")) << asked;
}

// Through a pipe no pause waits after a screen, so nothing typed ahead is
// lost; the end of input ends help as an empty line does.
TEST_F(ConsoleOutputTest, HelpReadsTopicsTypedAheadThroughAPipe) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::vector<std::string> shown;
  } cases[] = {
      {{"-help"}, "add\n", 0, {"Show help on: add\nadd\nAdds files"}},
      {{"-help"}, "add\next\n", 0, {"Show help on: add\nadd\nAdds files", "Show help on: ext\nextract\n"}},
      {{"-help"}, "ext", 0, {"Show help on: ext\nextract\n"}},   // the last line needs no line feed
      {{"-help=add"}, "", 0, {"\nadd\nAdds files"}},
      {{"-test"}, "ext\n", 6, {"Show help on: ext\nextract\n"}},   // help after error 6
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, {.input = c.input});
    EXPECT_EQ(r.exitCode, c.code) << r;
    for (const std::string& text : c.shown) EXPECT_THAT(r.out, HasSubstr(text)) << r;
    EXPECT_THAT(r.out, EndsWith("Show help on: \n")) << r;
    EXPECT_THAT(r.err, Not(HasSubstr("End of input"))) << r;
  }
}

TEST_F(ConsoleOutputTest, PercentagesAreWrittenInPlaceOnlyOnATerminal) {
  std::string numbers;
  for (int i = 0; i < 400000; ++i) numbers += std::to_string(i) + "\n";
  dir.write("numbers.txt", numbers);
  RunResult piped = run({"-add", "piped.zip", "numbers.txt"});
  ASSERT_EQ(piped.exitCode, 0) << piped;
  EXPECT_EQ(piped.out.find('\b'), std::string::npos) << piped;
  EXPECT_THAT(piped.out, ::testing::ContainsRegex("numbers.txt +Deflating +\\([ 0-9]+\\.[0-9]%\\)\n")) << piped;

  PtySession pty = runOnTerminal({"-add", "shown.zip", "numbers.txt"});
  EXPECT_EQ(pty.wait().exitCode, 0);
  EXPECT_THAT(pty.output(), ::testing::ContainsRegex("[0-9]%\b\b\b")) << pty.output();
}

// Questions end their lines with a line feed alone, and every message that
// ends a run ends its line, so the shell's prompt starts on a line of its
// own.
TEST_F(ConsoleOutputTest, QuestionsAndLastMessagesEndTheirLines) {
  dir.write("a.txt", "a");
  ASSERT_EQ(run({"-add", "a.zip", "a.txt"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string err;
  } cases[] = {
      {{"-extract", "a.zip"}, "n", 9, "file: a.txt already exists.\nOverwrite (<Y>es/<N>o/<A>ll/ne<V>er/<R>ename/<Esc>)? "},
      {{"-delete", "a.zip"}, "", 10, "(E10) No file(s) specified for deletion\n"},
      {{"-delete", "a.zip", "none"}, "", 8, "(E8) Nothing to do!\n"},
      {{"-test", "a.zip", "none"}, "", 9, "(E9) No file(s) found\n"},
      {{"-extract"}, "", 6, "(E6) No .ZIP file specified\n"},
      {{"-configuration", "-exclude=*.bak"}, "", 255, "(E255) End of input while waiting for an answer\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, {.input = c.input});
    EXPECT_EQ(r.exitCode, c.code) << r;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << r;
    EXPECT_THAT(r.err + r.out, Not(HasSubstr("\r"))) << r;
    EXPECT_THAT(r.err, EndsWith("\n")) << r;
  }
}

TEST_F(ConsoleOutputTest, TheOptionMarkSuitsTheLocale) {
  dir.write("a.txt", "a");
  struct Case {
    const char* locale;
    const char* line;
  } cases[] = {{"C.UTF-8", "\u2666 Using compression level"}, {"C", "* Using compression level"}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "a.zip");
    RunResult r = run({"-add", "-level=9", "a.zip", "a.txt"}, {.env = {{"LC_ALL", c.locale}}});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_THAT(r.out, HasSubstr(std::string("\n") + c.line)) << r;
    EXPECT_EQ(r.out.find('\x04'), std::string::npos) << r;
  }
}

}  // namespace
}  // namespace qarvo::test

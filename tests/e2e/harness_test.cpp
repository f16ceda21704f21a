// Checks of the test harness itself, on ordinary programs (the shell, cat,
// dd, stty): every end-to-end test leans on the runner not deadlocking, not
// hanging, not leaking the developer's environment, and on the terminal
// behaving like a user's terminal.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

// Runs a script with /bin/sh -c and hands back its result. It expects nothing of the script, so
// each test checks the exit code or signal itself.
RunResult shell(const std::string& script, const RunOptions& options = {}) {
  return runProgram("/bin/sh", {"-c", script}, options);
}

// Splits text at newlines. A final newline adds no empty entry: "a\nb\n" gives two lines, and an
// empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A process killed with SIGKILL may linger as a zombie until its new parent
// reaps it; either way it no longer runs.
bool processGone(pid_t pid) {
  // A kill takes effect with some delay, so the state is polled for about two seconds (200 times
  // 10 ms) before the process counts as alive.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    // The stat file starts with the pid, the name in parentheses and the state letter. A file that
    // cannot be read means the process is already reaped. The split at blanks only finds the state
    // if the name holds none, as with sleep.
    if (!(stat >> pidField >> name >> state) || state == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// --- runProgram ---

TEST(RunProgram, LargeOutputOnBothPipesAtOnce) {
  // Standard error fills first: a runner that read only standard output
  // until its end would wait forever here.
  RunResult r = shell("head -c 3000000 /dev/zero | tr '\\0' e >&2;"
                      "head -c 3000000 /dev/zero | tr '\\0' o;"
                      "printf tail >&2");
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.out, std::string(3000000, 'o'));
  // The tail is written after standard output has had its three million bytes, so it goes missing
  // if the runner stops reading one pipe while it drains the other.
  EXPECT_EQ(r.err, std::string(3000000, 'e') + "tail");
}

TEST(RunProgram, LargeInputIsFedWhileOutputIsDrained) {
  std::string input;
  // Numbered lines make the input differ from place to place, so a lost, repeated or swapped block
  // cannot go unnoticed as it would in uniform bytes.
  for (int i = 0; input.size() < 4000000; ++i) input += "line " + std::to_string(i) + "\n";
  RunResult r = runProgram("cat", {}, {.input = input});
  EXPECT_EQ(r.exitCode, 0) << r;
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of text.
  EXPECT_TRUE(r.out == input) << "cat gave back " << r.out.size() << " of " << input.size() << " bytes";
}

TEST(RunProgram, StandardInputModes) {
  struct Case {
    const char* name;
    std::optional<std::string> input;
    bool closeStdin;
    std::string expected;
  };
  // With closeStdin set, the input given beside it must have no effect; the last row passes one to
  // show that.
  const Case cases[] = {
      {"no input", std::nullopt, false, "/dev/null\n"},
      {"scripted", "y\nn\n", false, "pipe\nn-y\n"},
      {"empty script", "", false, "pipe\nempty\n"},
      {"closed", "ignored", true, "closed\n"},
  };
  // The first line printed is the kind of file behind descriptor 0, with the inode part of
  // "pipe:[...]" cut off. The two answers are printed in reverse, so "y\nn\n" gives "n-y" only if
  // both lines arrived in order. An empty pipe fails the read and prints "empty"; /dev/null fails
  // it too but is no pipe, so nothing follows.
  const std::string script =
      "if [ ! -e /proc/self/fd/0 ]; then echo closed; exit; fi;"
      "readlink /proc/self/fd/0 | sed 's/:.*//';"
      "if read a; then read b; echo \"$b-$a\"; elif [ -p /proc/self/fd/0 ]; then echo empty; fi";
  for (const Case& c : cases) {
    RunResult r = shell(script, {.input = c.input, .closeStdin = c.closeStdin});
    EXPECT_EQ(r.out, c.expected) << c.name << "\n" << r;
  }
}

TEST(RunProgram, ExitStatus) {
  struct Case {
    const char* script;
    int exitCode;
    int signal;
  };
  // A child ended by a signal has exit code -1 and the signal's number; one that exits has signal
  // 0.
  const Case cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"exit 255", 255, 0},
      {"exit 299", seenExitCode(299), 0},
      {"kill -TERM $$", -1, SIGTERM},
      {"kill -INT $$", -1, SIGINT},
  };
  for (const Case& c : cases) {
    RunResult r = shell(c.script);
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_EQ(r.signal, c.signal) << r;
    EXPECT_FALSE(r.timedOut) << r;
  }
  // The table takes its expected value for 299 from the helper itself, so the helper is pinned
  // here to a literal: only the low eight bits survive, 299 - 256 = 43.
  EXPECT_EQ(seenExitCode(299), 43);
}

TEST(RunProgram, ChildGetsDefaultSignalHandlingWhateverTheTestHas) {
  // A shell keeps a signal that was ignored when it started ignored, so the
  // child survives its own SIGINT unless the runner restored the default.
  struct sigaction ignore {}, saved{};
  // An ignored signal stays ignored across exec, unlike a handler, which exec resets. That is why
  // SIG_IGN is the setting to test with.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  RunResult r = shell("kill -INT $$; echo survived");
  // The disposition belongs to the whole test process, so it is put back before anything else
  // runs.
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(r.signal, SIGINT) << r;
}

TEST(RunProgram, TimeoutKillsTheChildAndEverythingItStarted) {
  RunResult r;
  Clock::time_point start = Clock::now();
  // The background sleep keeps both pipes open after its parent is gone.
  EXPECT_NONFATAL_FAILURE(r = shell("sleep 30 & echo $!; exec sleep 30", {.timeout = 300ms}), "timed out after 300 ms");
  // Both sleeps last 30 seconds. Ending within 10 shows that the runner did not wait for the pipes
  // to close by themselves.
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  // The one line is the background sleep's pid. This must be an ASSERT, since stoi below would
  // throw on an empty output.
  ASSERT_THAT(lines(r.out), ElementsAre(::testing::_)) << "output before the timeout is kept";
  EXPECT_TRUE(processGone(std::stoi(r.out)));
}

TEST(RunProgram, EnvironmentIsHermetic) {
  TempDir dir;
  setenv("QARVO_HARNESS_LEAK_PROBE", "1", 1);
  const std::string path = std::getenv("PATH");
  // Returns the variables the child really sees, with sanitizer settings such as ASAN_OPTIONS left
  // out because they depend on the build.
  auto env = [&](EnvChanges changes) {
    RunResult r = runProgram("/usr/bin/env", {}, {.home = dir.home(), .env = changes});
    std::vector<std::string> vars;
    for (const std::string& line : lines(r.out))
      if (line.find("SAN_OPTIONS=") == std::string::npos) vars.push_back(line);
    return vars;
  };
  const std::string home = dir.home().string();
  // ElementsAre compares the whole list in order, so a variable too many, such as the probe set
  // above, fails as surely as a missing one.
  EXPECT_THAT(env({}), ElementsAre("HOME=" + home, "LC_ALL=C", "PATH=" + path,
                                   "QARVO_REGISTRY=" + dir.registry().string(), "TZ=UTC"));
  // A change can add a variable, replace a default (TZ) or, with nullopt, remove one (LC_ALL).
  EXPECT_THAT(env({{"QARVO_DRIVES", "A=/mnt/fd:removable"}, {"TZ", "Europe/Paris"}, {"LC_ALL", std::nullopt}}),
              ElementsAre("HOME=" + home, "PATH=" + path, "QARVO_DRIVES=A=/mnt/fd:removable",
                          "QARVO_REGISTRY=" + dir.registry().string(), "TZ=Europe/Paris"));
  unsetenv("QARVO_HARNESS_LEAK_PROBE");
}

TEST(RunProgram, WorkingDirectoryAndScratchHome) {
  TempDir dir;
  RunResult r = shell("pwd; echo \"$HOME\"; test -d \"$HOME\" && echo home-exists", {.cwd = dir.path()});
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r;
  EXPECT_EQ(out[0], dir.path().string());
  // No home was passed in the options, so the runner must have made one of its own. The script saw
  // it exist, and it must be gone once the run is over.
  EXPECT_NE(out[1], dir.home().string());
  EXPECT_FALSE(std::filesystem::exists(out[1])) << "the scratch home outlived its run";
}

TEST(RunProgram, StartFailuresAreReported) {
  TempDir dir;
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = runProgram((dir / "no-such-program").string(), {}), "cannot start");
  EXPECT_EQ(r.exitCode, -1);
  // A missing working directory has to stop the start; the script must not run in some other
  // folder instead.
  EXPECT_NONFATAL_FAILURE(r = shell("true", {.cwd = dir / "no-such-dir"}), "cannot start");
  EXPECT_EQ(r.exitCode, -1);
}

// --- TempDir ---

TEST(TempDirTest, WritesReadsListsAndDates) {
  TempDir dir;
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  // The CR LF pair would show any newline translation.
  const std::string bytes("\0\x01\xff\r\n\x1a", 6);
  const std::time_t when = utcTime(2001, 2, 3, 4, 5, 6);
  dir.write("a/b/c.bin", bytes, when);
  dir.write("top.txt", "text");
  dir.makeDir("empty/inner");
  EXPECT_EQ(dir.read("a/b/c.bin"), bytes);
  EXPECT_EQ(dir.mtime("a/b/c.bin"), when);
  // The literals tie utcTime to real UTC seconds; the comparison above would still hold if the
  // helper were wrong by a time zone.
  EXPECT_EQ(when, 981173106);
  EXPECT_EQ(utcTime(1980, 1, 1), 315532800);
  // Parent folders are made as needed, folders end in a slash, and the list is sorted and relative
  // to the folder asked for.
  EXPECT_THAT(dir.list(), ElementsAre("a/", "a/b/", "a/b/c.bin", "empty/", "empty/inner/", "top.txt"));
  EXPECT_THAT(dir.list("a"), ElementsAre("b/", "b/c.bin"));
  EXPECT_NE(dir.path(), dir.home());
  EXPECT_THAT(dir.list(), Not(::testing::Contains(StartsWith("registry"))));
}

TEST(TempDirTest, RemovesReadOnlyTrees) {
  std::filesystem::path root;
  {
    TempDir dir;
    root = dir.path().parent_path();
    dir.write("locked/deeper/file", "x");
    // Modes are taken away from the inside out: once "locked" has mode 0, an ordinary user can no
    // longer reach the paths below it.
    chmod(dir.path().c_str(), 0500);
    chmod((dir / "locked/deeper/file").c_str(), 0400);
    chmod((dir / "locked/deeper").c_str(), 0500);
    chmod((dir / "locked").c_str(), 0);
    // The link points back at its own folder, so a removal that followed links would go round in
    // circles.
    std::filesystem::create_directory_symlink(dir.home(), dir.home() / "loop");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

// --- PtySession ---

TEST(Pty, AllStandardStreamsAreTheTerminal) {
  PtySession pty("/bin/sh", {"-c", "test -t 0 && test -t 1 && test -t 2 && echo all-on-terminal"});
  EXPECT_TRUE(pty.waitFor("all-on-terminal"));
  EXPECT_EQ(pty.wait().exitCode, 0);
}

TEST(Pty, CookedModeEchoesAndReadsLines) {
  PtySession pty("/bin/sh", {"-c", "read a; echo \"got [$a]\""});
  pty.send("abc");
  pty.send(keys::kEnter);
  // The terminal echoes Enter as CR LF, while the shell reads the line without its end.
  EXPECT_TRUE(pty.waitFor("abc\r\n"));
  EXPECT_TRUE(pty.waitFor("got [abc]\r\n"));
  EXPECT_EQ(pty.wait().exitCode, 0);
}

TEST(Pty, RawKeysArriveAsBytes) {
  struct Case {
    std::string_view key;
    const char* bytes;
  };
  const Case cases[] = {
      {"y", " 79"},         {keys::kEnter, " 0d"},        {keys::kEscape, " 1b"},
      {keys::kControlC, " 03"}, {keys::kUp, " 1b 5b 41"}, {keys::kLeft, " 1b 5b 44"},
  };
  for (const Case& c : cases) {
    std::string count = std::to_string(c.key.size());
    // "ready" comes after stty, so no key is sent in cooked mode, where control-c would raise a
    // signal and Enter would arrive as 0a. dd stops after exactly the key's bytes, because a raw
    // terminal gives no end of file.
    PtySession pty("/bin/sh", {"-c", "stty raw -echo; echo ready; dd bs=1 count=" + count +
                                         " 2>/dev/null | od -An -tx1"});
    ASSERT_TRUE(pty.waitFor("ready"));
    pty.send(c.key);
    EXPECT_TRUE(pty.waitFor(c.bytes)) << "key " << ::testing::PrintToString(std::string(c.key));
    ExitStatus status = pty.wait();
    EXPECT_EQ(status.exitCode, 0) << status;
  }
}

TEST(Pty, WindowSizeIsSeenAndChangesAreSignalled) {
  // The shell runs a trap only between commands, so the loop sleeps in short steps. Exit code 5
  // can come only from the trap.
  PtySession pty("/bin/sh", {"-c", "trap 'stty size; exit 5' WINCH; stty size; echo ready;"
                                   "while :; do sleep 0.05; done"},
                 {.rows = 33, .columns = 101});
  EXPECT_TRUE(pty.waitFor("33 101\r\n"));
  ASSERT_TRUE(pty.waitFor("ready"));
  pty.resize(50, 132);
  EXPECT_TRUE(pty.waitFor("50 132\r\n"));
  EXPECT_EQ(pty.wait().exitCode, 5);
}

TEST(Pty, Interrupts) {
  struct Case {
    const char* name;
    std::string script;
    bool byKey;  // control-c typed at the terminal, or SIGINT sent directly
    int exitCode;
    int signal;
  };
  const std::string trapping = "trap 'echo caught; exit 7' INT; echo ready; while :; do sleep 0.05; done";
  // exec puts sleep in the shell's place, so the signal ends the session's own child: -1 and
  // SIGINT. A trapped signal ends in an ordinary exit, 7 and signal 0.
  const Case cases[] = {
      {"signal", "echo ready; exec sleep 30", false, -1, SIGINT},
      {"control-c", "echo ready; exec sleep 30", true, -1, SIGINT},
      {"signal, trapped", trapping, false, 7, 0},
      {"control-c, trapped", trapping, true, 7, 0},
  };
  for (const Case& c : cases) {
    PtySession pty("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(pty.waitFor("ready")) << c.name;
    if (c.byKey)
      pty.send(keys::kControlC);
    else
      pty.signal(SIGINT);
    // The limit is well below the 30 second sleep, so an interrupt that has no effect fails here.
    ExitStatus status = pty.wait(10s);
    EXPECT_EQ(status.exitCode, c.exitCode) << c.name << ": " << status;
    EXPECT_EQ(status.signal, c.signal) << c.name << ": " << status;
    if (c.exitCode == 7) {
      EXPECT_THAT(pty.output(), HasSubstr("caught")) << c.name;
    }
  }
}

TEST(Pty, StandardOutputToAPipe) {
  PtySession pty("/bin/sh", {"-c", "echo to-out; echo to-err >&2; test -t 0 && echo stdin-on-terminal >&2"},
                 {.stdoutToPipe = true});
  EXPECT_EQ(pty.wait().exitCode, 0);
  // A pipe passes the newline unchanged, while the terminal turns the one on standard error into
  // CR LF.
  EXPECT_EQ(pty.stdoutText(), "to-out\n");
  EXPECT_THAT(pty.output(), HasSubstr("to-err\r\n"));
  EXPECT_THAT(pty.output(), HasSubstr("stdin-on-terminal"));
  EXPECT_THAT(pty.output(), Not(HasSubstr("to-out")));
}

TEST(Pty, MuchInputAndOutputDoNotDeadlock) {
  // cat echoes every line back while more are being typed: the session must
  // read the terminal while it writes to it.
  std::string typed;
  // Each line is 79 bytes (5 + 5 + 68 + 1), 197500 in all. Lines stay short because a cooked
  // terminal limits the length of one line.
  for (int i = 0; i < 2500; ++i) typed += "line " + std::to_string(10000 + i) + std::string(68, '.') + "\n";
  PtySession pty("/bin/sh", {"-c", "stty -echo; echo ready; cat; echo done"});
  ASSERT_TRUE(pty.waitFor("ready"));
  pty.send(typed);
  // Control-d at the start of a line is end of file for cat, which lets the shell go on to "done".
  pty.send("\x04");
  EXPECT_TRUE(pty.waitFor("line 12499"));
  EXPECT_TRUE(pty.waitFor("done"));
  EXPECT_EQ(pty.wait().exitCode, 0);
  EXPECT_GE(pty.output().size(), typed.size());
}

TEST(Pty, WaitsFailClearlyInsteadOfHanging) {
  PtySession pty("/bin/sh", {"-c", "echo once; exec sleep 30"});
  EXPECT_TRUE(pty.waitFor("once"));
  // The match was used up: the same text does not count twice.
  EXPECT_NONFATAL_FAILURE(pty.waitFor("once", 200ms), "for \"once\"");
  ExitStatus status;
  EXPECT_NONFATAL_FAILURE(status = pty.wait(200ms), "did not end within 200 ms");
  EXPECT_TRUE(status.timedOut);
  EXPECT_EQ(status.signal, SIGKILL);

  PtySession ended("/bin/sh", {"-c", "echo bye"});
  EXPECT_EQ(ended.wait().exitCode, 0);
  // The child has ended, so the wait must give up on that and not run to its time limit.
  Clock::time_point start = Clock::now();
  EXPECT_NONFATAL_FAILURE(ended.waitFor("never"), "waited in vain");
  EXPECT_LT(Clock::now() - start, 5s) << "a text after the end cannot come";
}

TEST(Pty, StartFailureIsReported) {
  TempDir dir;
  EXPECT_NONFATAL_FAILURE(PtySession("/no/such/program", {}), "cannot start /no/such/program");
  EXPECT_NONFATAL_FAILURE(PtySession("/bin/sh", {"-c", "true"}, {.cwd = dir / "missing"}), "cannot start");
}

// Every peer fixture goes through this decoder, so a fault here would pass
// wrong archives to the interoperability tests.
TEST(Fixtures, Base64DecodesEveryTailAndRefusesMalformedText) {
  // Line breaks are skipped even between groups: "AP8A" gives 00 ff 00 and "/w==" gives ff. Empty
  // text is valid and decodes to no bytes, which differs from the nullopt of a refusal.
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"AP8A\n/w==\n", std::string("\0\xff\0\xff", 4)},
      {"+/+/", "\xfb\xff\xbf"},
      {"TWF", std::nullopt},     // a byte and a half, no padding
      {"TQ=", std::nullopt},     // padding short of the group
      {"T===", std::nullopt},    // one sextet is no byte
      {"TQ==TWFu", std::nullopt},  // data after the padding
      {"TW-u", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
  EXPECT_NONFATAL_FAILURE(fixture("e2e/fixtures/no-such-fixture.b64"), "cannot read the fixture");
}

}  // namespace
}  // namespace qarvo::test

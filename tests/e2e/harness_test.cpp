// Checks of the test harness itself, on ordinary programs (the shell, cat,
// env): every end-to-end test leans on the runner not deadlocking, not
// hanging, and not leaking the developer's environment.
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

#include "support/process.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

RunResult shell(const std::string& script, const RunOptions& options = {}) {
  return runProgram("/bin/sh", {"-c", script}, options);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A process killed with SIGKILL may linger as a zombie until its new parent
// reaps it; either way it no longer runs.
bool processGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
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
  EXPECT_EQ(r.err, std::string(3000000, 'e') + "tail");
}

TEST(RunProgram, LargeInputIsFedWhileOutputIsDrained) {
  std::string input;
  for (int i = 0; input.size() < 4000000; ++i) input += "line " + std::to_string(i) + "\n";
  RunResult r = runProgram("cat", {}, {.input = input});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.out == input) << "cat gave back " << r.out.size() << " of " << input.size() << " bytes";
}

TEST(RunProgram, StandardInputModes) {
  struct Case {
    const char* name;
    std::optional<std::string> input;
    bool closeStdin;
    std::string expected;
  };
  const Case cases[] = {
      {"no input", std::nullopt, false, "/dev/null\n"},
      {"scripted", "y\nn\n", false, "pipe\nn-y\n"},
      {"empty script", "", false, "pipe\nempty\n"},
      {"closed", "ignored", true, "closed\n"},
  };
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
  EXPECT_EQ(seenExitCode(299), 43);
}

TEST(RunProgram, ChildGetsDefaultSignalHandlingWhateverTheTestHas) {
  // A shell keeps a signal that was ignored when it started ignored, so the
  // child survives its own SIGINT unless the runner restored the default.
  struct sigaction ignore {}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  RunResult r = shell("kill -INT $$; echo survived");
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(r.signal, SIGINT) << r;
}

TEST(RunProgram, TimeoutKillsTheChildAndEverythingItStarted) {
  RunResult r;
  Clock::time_point start = Clock::now();
  // The background sleep keeps both pipes open after its parent is gone.
  EXPECT_NONFATAL_FAILURE(r = shell("sleep 30 & echo $!; exec sleep 30", {.timeout = 300ms}), "timed out after 300 ms");
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  ASSERT_THAT(lines(r.out), ElementsAre(::testing::_)) << "output before the timeout is kept";
  EXPECT_TRUE(processGone(std::stoi(r.out)));
}

TEST(RunProgram, EnvironmentIsHermetic) {
  TempDir dir;
  setenv("QARVO_HARNESS_LEAK_PROBE", "1", 1);
  const std::string path = std::getenv("PATH");
  auto env = [&](EnvChanges changes) {
    RunResult r = runProgram("/usr/bin/env", {}, {.home = dir.home(), .env = changes});
    std::vector<std::string> vars;
    for (const std::string& line : lines(r.out))
      if (line.find("SAN_OPTIONS=") == std::string::npos) vars.push_back(line);
    return vars;
  };
  const std::string home = dir.home().string();
  EXPECT_THAT(env({}), ElementsAre("HOME=" + home, "LC_ALL=C", "PATH=" + path,
                                   "QARVO_REGISTRY=" + dir.registry().string(), "TZ=UTC"));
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
  EXPECT_NE(out[1], dir.home().string());
  EXPECT_FALSE(std::filesystem::exists(out[1])) << "the scratch home outlived its run";
}

TEST(RunProgram, StartFailuresAreReported) {
  TempDir dir;
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = runProgram((dir / "no-such-program").string(), {}), "cannot start");
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_NONFATAL_FAILURE(r = shell("true", {.cwd = dir / "no-such-dir"}), "cannot start");
  EXPECT_EQ(r.exitCode, -1);
}

// --- TempDir ---

TEST(TempDirTest, WritesReadsListsAndDates) {
  TempDir dir;
  const std::string bytes("\0\x01\xff\r\n\x1a", 6);
  const std::time_t when = utcTime(2001, 2, 3, 4, 5, 6);
  dir.write("a/b/c.bin", bytes, when);
  dir.write("top.txt", "text");
  dir.makeDir("empty/inner");
  EXPECT_EQ(dir.read("a/b/c.bin"), bytes);
  EXPECT_EQ(dir.mtime("a/b/c.bin"), when);
  EXPECT_EQ(when, 981173106);
  EXPECT_EQ(utcTime(1980, 1, 1), 315532800);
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
    chmod(dir.path().c_str(), 0500);
    chmod((dir / "locked/deeper/file").c_str(), 0400);
    chmod((dir / "locked/deeper").c_str(), 0500);
    chmod((dir / "locked").c_str(), 0);
    std::filesystem::create_directory_symlink(dir.home(), dir.home() / "loop");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace qarvo::test

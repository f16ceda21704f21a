// Running a program from a test: arguments, working directory, environment
// and scripted standard input in; standard output, standard error and the
// exit status out. Both output pipes and the input pipe are serviced together
// through poll, so no size of output or input can deadlock a run, and a run
// that outlives its timeout is killed (with everything it started) and
// reported as a test failure instead of hanging the suite.
//
// Every run is hermetic: its environment holds only HOME, QARVO_REGISTRY (a
// file in that home), TZ=UTC, LC_ALL=C, PATH from the test process, and the
// sanitizer settings, plus whatever the caller adds or overrides.
//
//   RunResult r = runQarvo({"-version"}, {.cwd = dir.path(), .input = "y\n"});
//   EXPECT_EQ(r.exitCode, 2) << r;
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace qarvo::test {

using namespace std::chrono_literals;

// Variables added to (a value) or removed from (nullopt) the environment.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct RunOptions {
  // Working directory; empty = the test process's own.
  std::filesystem::path cwd{};
  // Standard input: the given bytes through a pipe, then end of file; with no
  // value, /dev/null.
  std::optional<std::string> input{};
  // Leaves descriptor 0 closed in the child instead (input is then ignored).
  bool closeStdin = false;
  // HOME and the registry's folder. Empty = a scratch home made for this run
  // alone and removed after it, so nothing configured survives the run.
  std::filesystem::path home{};
  EnvChanges env{};
  std::chrono::milliseconds timeout = 60s;
};

struct ExitStatus {
  int exitCode = -1;  // the process's exit code, or -1 when it did not exit
  int signal = 0;     // the signal that ended it, or 0
  bool timedOut = false;
};

struct RunResult : ExitStatus {
  std::string command;  // the command line, for messages
  std::string out;
  std::string err;
};

// The exit code as a parent process sees it. On Linux only the low 8 bits of
// an exit status survive, so an exit code above 255 (a large version
// number) arrives modulo 256: 299 is seen as 43.
constexpr int seenExitCode(int code) { return code & 0xFF; }

// The hermetic environment of a run with the given home, as "NAME=value".
std::vector<std::string> testEnvironment(const std::filesystem::path& home, const EnvChanges& changes);

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});
RunResult runQarvo(const std::vector<std::string>& args, const RunOptions& options = {});

// Prints the command, how it ended and both outputs, for failure messages:
//   EXPECT_EQ(r.exitCode, 0) << r;
std::ostream& operator<<(std::ostream& os, const RunResult& result);
std::ostream& operator<<(std::ostream& os, const ExitStatus& status);

}  // namespace qarvo::test

// Running a program under a pseudo-terminal, for what only a terminal shows:
// key prompts in raw mode, hidden password entry, paging by window height,
// control-c. The child is a session leader with the terminal as its
// controlling terminal and as its standard input, output and error (or, on
// request, standard output goes to a pipe so a test can tell it apart).
//
// The terminal starts in the kernel's usual cooked mode: what is sent is
// echoed until the program switches echo off, "\r" arrives as "\n", and
// "\n" in the output comes back as "\r\n".
//
//   PtySession pty("/bin/sh", {"-c", "read a; echo got $a"});
//   pty.send("yes\r");
//   EXPECT_TRUE(pty.waitFor("got yes"));
//   EXPECT_EQ(pty.wait().exitCode, 0);
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

namespace qarvo::test {

// Keys as a terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kControlC = "\x03";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
}  // namespace keys

struct PtyOptions {
  // Working directory and home as for runProgram (an empty home is a scratch
  // home that lives as long as the session).
  std::filesystem::path cwd{};
  std::filesystem::path home{};
  EnvChanges env{};
  unsigned short rows = 24;
  unsigned short columns = 80;
  // Standard output to a pipe (read with stdoutText()); standard input and
  // standard error stay on the terminal.
  bool stdoutToPipe = false;
  // How long waitFor, send and wait give the program by default.
  std::chrono::milliseconds timeout = 60s;
};

class PtySession {
 public:
  PtySession(const std::string& program, const std::vector<std::string>& args, const PtyOptions& options = {});
  // A program still running is killed.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& command() const { return command_; }

  // Types the bytes (keys, text, escape sequences) at the terminal.
  void send(std::string_view bytes);

  // Waits until the text appears in the terminal output after the end of the
  // previous match, so a prompt that comes twice is waited for twice. A text
  // that does not come in time (or before the program ends) is a test failure
  // that shows the output; returns whether it came.
  bool waitFor(std::string_view text);
  bool waitFor(std::string_view text, std::chrono::milliseconds timeout);

  // Waits, as waitFor does, for the next text that matches pattern; the end
  // of the program is an answer too, for a driver that answers prompts
  // until the program is done. Returns the match and its groups, or nothing
  // when the program ended first (a timeout is still a test failure).
  std::optional<std::vector<std::string>> nextMatch(const std::regex& pattern);

  // All terminal output so far, and all piped standard output so far.
  const std::string& output();
  const std::string& stdoutText();

  // Sets the window size; the program gets SIGWINCH.
  void resize(unsigned short rows, unsigned short columns);
  // Sends a signal to the program itself (not through the terminal).
  void signal(int sig = SIGINT);

  // Waits for the program to end and collects the rest of its output. A
  // program still running at the timeout is killed and the test fails.
  ExitStatus wait();
  ExitStatus wait(std::chrono::milliseconds timeout);

 private:
  void start(const std::string& program, const std::vector<std::string>& args, const PtyOptions& options);
  // Reads whatever arrives within the time given (0: only what is there now).
  void pump(int milliseconds);
  void drain();
  std::string describe() const;

  std::optional<TempDir> scratch_;
  std::string command_;
  std::chrono::milliseconds timeout_;
  pid_t pid_ = -1;
  int master_ = -1;
  int stdoutPipe_ = -1;
  bool terminalOpen_ = false;
  std::string output_;
  std::string stdout_;
  size_t cursor_ = 0;
  bool finished_ = false;
  ExitStatus status_;
};

}  // namespace qarvo::test

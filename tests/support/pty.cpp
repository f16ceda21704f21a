// Pseudo-terminal sessions. forkpty makes the child a session leader whose
// controlling terminal is the new terminal, so the terminal's own line
// discipline delivers control-c as SIGINT to it, and window changes as
// SIGWINCH, exactly as a user's terminal would. Everything exec needs is
// built before the fork; a close-on-exec pipe carries an exec failure back,
// so a bad program name fails the test here rather than as an odd exit code.
//
// The master side is non-blocking and read whenever the test waits or sends:
// a program blocked on a full terminal buffer would otherwise never reach the
// point the test waits for. Once the child has closed its side, reads give
// EIO (Linux) and the session stops polling the master.
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/process_internal.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace qarvo::test {

using namespace internal;

namespace {

// Control bytes made visible, for failure messages.
std::string printable(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n')
      shown += "\\n\n";
    else if (c == '\r')
      shown += "\\r";
    else if (c < 0x20 || c == 0x7f) {
      // Room for a backslash, x, two hex digits and the terminating null; c is unsigned, so it
      // never prints wider.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else
      shown += static_cast<char>(c);
  }
  return shown;
}

// Runs in the forked child: only system calls from here on.
[[noreturn]] void execChild(const char* cwd, int stdoutFd, int errorReport, char* const* argv, char* const* envp) {
  // The copy on descriptor 1 survives exec, while the close-on-exec original goes away. Input and
  // standard error stay on the terminal.
  if (stdoutFd >= 0) dup2(stdoutFd, 1);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // Handlers reset themselves on exec but ignored signals do not. The calls for SIGKILL and
  // SIGSTOP fail, which does no harm.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (*cwd == '\0' || chdir(cwd) == 0) execvpe(argv[0], argv, envp);
  // Reached only when chdir or execvpe failed, since a successful exec does not return.
  int error = errno;
  ssize_t ignored = write(errorReport, &error, sizeof error);
  (void)ignored;
  // _exit skips the exit handlers and stdio buffers copied from the test process, which would
  // otherwise run or be flushed twice.
  _exit(127);
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const PtyOptions& options)
    : command_(quoteCommand(program, args)), timeout_(options.timeout) {
  start(program, args, options);
}

void PtySession::start(const std::string& program, const std::vector<std::string>& args,
                       const PtyOptions& options) {
  fs::path home = options.home;
  if (home.empty()) home = scratch_.emplace().home();
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  CStringArray argv(std::move(argvStrings));
  CStringArray envp(testEnvironment(home, options.env));
  std::string cwd = options.cwd.string();

  int outPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  if ((options.stdoutToPipe && pipe2(outPipe, O_CLOEXEC) != 0) || pipe2(errorPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make pipes for " << command_ << ": " << std::strerror(errno);
    return;
  }
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.columns;
  pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid == 0) execChild(cwd.c_str(), outPipe[1], errorPipe[1], argv.get(), envp.get());
  // Saved at once, because the closes below may change errno.
  int forkError = errno;
  closeFd(outPipe[1]);
  // Must come before the read below: a write end still open here would keep that read waiting
  // after a successful exec.
  closeFd(errorPipe[1]);
  stdoutPipe_ = outPipe[0];
  if (pid < 0) {
    closeFd(errorPipe[0]);
    ADD_FAILURE() << "cannot start " << command_ << " on a terminal: " << std::strerror(forkError);
    return;
  }
  int execError = 0;
  ssize_t got;
  // Blocks until exec settles. Success closes the child's end and gives 0 bytes; failure delivers
  // its errno.
  while ((got = read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  closeFd(errorPipe[0]);
  if (got > 0) {
    waitpid(pid, nullptr, 0);
    closeFd(master_);
    ADD_FAILURE() << "cannot start " << command_ << (cwd.empty() ? "" : " in " + cwd) << ": "
                  << std::strerror(execError);
    return;
  }
  // Recorded only after exec has succeeded; a child that failed to exec has been reaped above.
  pid_ = pid;
  // Keeps programs started later by the test from inheriting this terminal's master side.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  setNonBlocking(master_);
  if (stdoutPipe_ >= 0) setNonBlocking(stdoutPipe_);
  terminalOpen_ = true;
}

PtySession::~PtySession() {
  // Once wait has reaped the child its pid may belong to another process, so a finished session is
  // not killed.
  if (started() && !finished_) killGroup(pid_);
  closeFd(master_);
  closeFd(stdoutPipe_);
}

void PtySession::pump(int milliseconds) {
  // One round of waiting for output. It may return early or with nothing new, so callers loop and
  // check their own condition. A closed side is passed as -1, which poll ignores.
  pollfd fds[2] = {{terminalOpen_ ? master_ : -1, POLLIN, 0}, {stdoutPipe_, POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0) return;
  if (poll(fds, 2, milliseconds) <= 0) return;
  if (fds[0].revents && readAvailable(master_, output_) == ReadOutcome::kClosed) terminalOpen_ = false;
  if (fds[1].revents && readAvailable(stdoutPipe_, stdout_) == ReadOutcome::kClosed) closeFd(stdoutPipe_);
}

void PtySession::drain() {
  // Takes what is there without waiting, which relies on start having made both descriptors
  // non-blocking.
  if (terminalOpen_ && readAvailable(master_, output_) == ReadOutcome::kClosed) terminalOpen_ = false;
  if (stdoutPipe_ >= 0 && readAvailable(stdoutPipe_, stdout_) == ReadOutcome::kClosed) closeFd(stdoutPipe_);
}

void PtySession::send(std::string_view bytes) {
  if (!started() || finished_) {
    ADD_FAILURE() << "cannot send \"" << printable(bytes) << "\": the program is not running\n" << describe();
    return;
  }
  // One deadline for the whole text, not for each write.
  Clock::time_point deadline = Clock::now() + timeout_;
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "cannot send to the terminal: " << std::strerror(errno) << "\n" << describe();
      return;
    }
    // The program is not reading; it may be waiting for us to read first.
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the program took no more input for " << timeout_.count() << " ms; "
                    << bytes.size() << " bytes unsent\n"
                    << describe();
      return;
    }
    pollfd fd = {master_, POLLOUT, 0};
    // Emptying the output first can unblock a program stuck writing; the short poll then waits up
    // to 10 ms for room before the next try.
    pump(0);
    poll(&fd, 1, 10);
  }
}

bool PtySession::waitFor(std::string_view text) { return waitFor(text, timeout_); }

bool PtySession::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    size_t at = output_.find(text, cursor_);
    if (at != std::string::npos) {
      // Each match uses up the output before it. In "a? b?", waiting for "?" twice moves the
      // cursor to 2 and then to 5, so an old prompt cannot satisfy a new wait.
      cursor_ = at + text.size();
      return true;
    }
    // Checked after the search, so text that arrived together with the close is still found. A
    // closed terminal fails at once instead of using up the timeout.
    bool over = !terminalOpen_;
    if (over || Clock::now() >= deadline) {
      std::string unmatched =
          cursor_ == 0 ? "" : "\nterminal output after the last match:\n" + printable(excerpt(output_.substr(cursor_)));
      ADD_FAILURE() << "waited " << (over ? "in vain" : "for " + std::to_string(timeout.count()) + " ms")
                    << " for \"" << printable(text) << "\"" << unmatched << "\n"
                    << describe();
      return false;
    }
    pump(millisecondsLeft(deadline));
  }
}

std::optional<std::vector<std::string>> PtySession::nextMatch(const std::regex& pattern) {
  Clock::time_point deadline = Clock::now() + timeout_;
  for (;;) {
    std::smatch match;
    auto from = output_.cbegin() + static_cast<std::ptrdiff_t>(cursor_);
    if (std::regex_search(from, output_.cend(), match, pattern)) {
      // The position counts from the cursor, not from the start of the output: with the cursor at
      // 10, a match of length 4 at position 3 moves it to 17.
      cursor_ += static_cast<size_t>(match.position(0) + match.length(0));
      // Element 0 is the whole match and the groups follow; a group that took no part is an empty
      // string.
      return std::vector<std::string>(match.begin(), match.end());
    }
    // The end of the session is an expected answer here, so it gives nullopt without a failure,
    // unlike the timeout below.
    if (!terminalOpen_) return std::nullopt;
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "waited " << timeout_.count() << " ms for a prompt or the end\n" << describe();
      return std::nullopt;
    }
    pump(millisecondsLeft(deadline));
  }
}

const std::string& PtySession::output() {
  drain();
  return output_;
}

const std::string& PtySession::stdoutText() {
  // Picks up only what has already arrived; to see everything the program wrote, call wait first.
  drain();
  return stdout_;
}

void PtySession::resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (master_ < 0 || ioctl(master_, TIOCSWINSZ, &size) != 0)
    ADD_FAILURE() << "cannot set the window size: " << std::strerror(errno);
}

void PtySession::signal(int sig) {
  // Goes to the program alone, not to its group, and bypasses the terminal; a control-c sent as a
  // byte takes the line discipline's path instead.
  if (!started() || finished_ || kill(pid_, sig) != 0)
    ADD_FAILURE() << "cannot send signal " << sig << ": the program is not running\n" << describe();
}

ExitStatus PtySession::wait() { return wait(timeout_); }

ExitStatus PtySession::wait(std::chrono::milliseconds timeout) {
  // A second wait returns the stored status, as the child can be reaped only once.
  if (!started() || finished_) return status_;
  Clock::time_point deadline = Clock::now() + timeout;
  // A deadline of now makes this a single probe that does not sleep.
  while (!reapBefore(pid_, Clock::now(), status_)) {
    if (Clock::now() >= deadline) {
      status_ = killGroup(pid_);
      finished_ = true;
      drain();
      ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms and was killed\n"
                    << describe();
      return status_;
    }
    // The terminal may stay quiet while the child ends, so each round lasts at most 10 ms before
    // the next probe; reading meanwhile keeps the program from blocking on output.
    pump(std::min(millisecondsLeft(deadline), 10));
  }
  finished_ = true;
  // Output written just before the exit can still be waiting in the terminal or the pipe.
  drain();
  return status_;
}

std::string PtySession::describe() const {
  // Shows only what has been read so far: being const, it does not drain.
  std::string text = "command: " + command_ + "\n--- terminal output (" + std::to_string(output_.size()) +
                     " bytes) ---\n" + printable(excerpt(output_));
  if (!stdout_.empty()) text += "\n--- piped standard output ---\n" + printable(excerpt(stdout_));
  return text + "\n--- end ---";
}

}  // namespace qarvo::test

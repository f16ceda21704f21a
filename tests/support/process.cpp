// Running a program from a test. posix_spawn starts the child in a process
// group of its own, with default signal handling and an empty signal mask
// whatever the test process has (so a child can be interrupted as a user
// would interrupt it); the timeout kills that whole group. One poll loop
// feeds standard input and drains both outputs, which is what keeps a child
// that fills one pipe while we wait on the other from deadlocking the run.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/process_internal.h"

// Runs one child from start to reaped status and returns what it wrote and how it ended.
// runProgram makes the pipes, startChild wires them to descriptors 0 to 2, exchange moves the
// bytes until the pipes close, and reapBefore collects the exit status. One deadline covers both
// exchange and reapBefore; when either misses it, killGroup ends the run and the result still
// carries the output read so far. The helpers in the internal namespace hold no state between
// calls.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace qarvo::test {

// The map keeps one entry per name. The caller's changes go in last, so they can replace or remove
// even HOME.
std::vector<std::string> testEnvironment(const fs::path& home, const EnvChanges& changes) {
  std::map<std::string, std::string> vars = {
      {"HOME", home.string()},
      {"QARVO_REGISTRY", (home / "registry").string()},
      {"TZ", "UTC"},
      {"LC_ALL", "C"},
  };
  // PATH lets the program find helpers as the user's shell would; the
  // sanitizer settings keep a sanitizer build reporting as its runner asked.
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) vars[name] = value;
  }
  for (const auto& [name, value] : changes) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

namespace internal {

// The strings move into the member before their addresses are taken: a short string may hold its
// characters inside the object, so moving it later would leave a stale pointer.
CStringArray::CStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

// Words with other characters go in single quotes, so it's becomes 'it'\''s', and an empty word
// shows as ''.
std::string quoteCommand(const std::string& program, const std::vector<std::string>& args) {
  std::string line;
  auto append = [&line](const std::string& word) {
    if (!line.empty()) line += ' ';
    bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                          "0123456789-_./=:,+@%") == std::string::npos;
    if (plain) {
      line += word;
      return;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  };
  append(program);
  for (const std::string& arg : args) append(arg);
  return line;
}

ExitStatus decodeWaitStatus(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Resets the caller's variable to -1, so closing again does nothing and cannot hit a descriptor
// that has since reused the number.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads until the descriptor has nothing more, so it must be non-blocking: on a blocking one the
// last read would wait for the child.
ReadOutcome readAvailable(int fd, std::string& sink) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return ReadOutcome::kOpen;
    return ReadOutcome::kClosed;  // end of file, or EIO from a hung-up terminal
  }
}

// A text of 5000 bytes gives its first 2000, a note of 1000 left out, and its last 2000; up to
// 4000 bytes stay whole.
std::string excerpt(const std::string& text) {
  constexpr size_t kHalf = 2000;
  if (text.size() <= 2 * kHalf) return text;
  return text.substr(0, kHalf) + "\n[... " + std::to_string(text.size() - 2 * kHalf) + " bytes left out ...]\n" +
         text.substr(text.size() - kHalf);
}

// A deadline already past gives 0, because poll takes a negative timeout as no limit. The upper
// bound keeps the value within an int.
int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000 * 1000));
}

// Probes before it looks at the clock, so a child that has already ended is reaped even when the
// deadline has passed.
bool reapBefore(pid_t pid, Clock::time_point deadline, ExitStatus& status) {
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      status = decodeWaitStatus(raw);
      return true;
    }
    if (done < 0 && errno != EINTR) return true;  // not our child any more: nothing to wait for
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// The child leads its own group, so the negative pid reaches what it started as well. Call this
// only before the child is reaped, while its pid cannot belong to another process.
ExitStatus killGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  ExitStatus status = decodeWaitStatus(raw);
  status.timedOut = true;
  return status;
}

}  // namespace internal

namespace {

using namespace internal;

// Index 0 is the read end and 1 the write end. Unused ends stay -1, and the destructor closes what
// an early return leaves open.
struct ChildPipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  ~ChildPipes() {
    for (int* p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  }
};

bool startChild(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                const std::vector<std::string>& env, ChildPipes& pipes, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.closeStdin)
    posix_spawn_file_actions_addclose(&actions, 0);
  else if (options.input)
    posix_spawn_file_actions_adddup2(&actions, pipes.in[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec but the copies made by dup2 are not, so the program keeps only
  // its standard descriptors.
  posix_spawn_file_actions_adddup2(&actions, pipes.out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // An ignored signal stays ignored across exec. runProgram ignores SIGPIPE in the test process,
  // and the child must not inherit that.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  CStringArray argv(std::move(argvStrings));
  CStringArray envp(env);
  int error = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.get(), envp.get());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The error comes back as the return value, not in errno; pid is meaningful only when it is 0.
  if (error != 0) {
    ADD_FAILURE() << "cannot start " << quoteCommand(program, args)
                  << (options.cwd.empty() ? "" : " in " + options.cwd.string()) << ": " << std::strerror(error);
    return false;
  }
  return true;
}

// Feeds the input and drains both outputs until all three pipes are done or
// the deadline passes; returns false on the deadline.
bool exchange(ChildPipes& pipes, std::string_view input, RunResult& result, Clock::time_point deadline) {
  // References, so that closeFd marks the pipe itself as done: the loop ends on that, and the
  // destructor skips it.
  int& in = pipes.in[1];
  int& out = pipes.out[0];
  int& err = pipes.err[0];
  size_t written = 0;
  if (in >= 0 && input.empty()) closeFd(in);
  while (in >= 0 || out >= 0 || err >= 0) {
    // poll skips negative descriptors, so a finished pipe can keep its slot.
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    int ready = poll(fds, 3, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[0].revents && readAvailable(out, result.out) == ReadOutcome::kClosed) closeFd(out);
    if (fds[1].revents && readAvailable(err, result.err) == ReadOutcome::kClosed) closeFd(err);
    if (fds[2].revents) {
      ssize_t n = write(in, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A child that stops reading early is no failure: EPIPE only ends the input, and its output
      // is still drained. After a short write the next one starts at written.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeFd(in);
    }
  }
  return true;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // Writing to a child that stopped reading must give EPIPE, not kill the test.
  static const bool sigpipeIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)sigpipeIgnored;

  RunResult result;
  result.command = quoteCommand(program, args);
  // Declared at function level so that the scratch home outlives the child.
  std::optional<TempDir> scratch;
  fs::path home = options.home;
  if (home.empty()) home = scratch.emplace().home();

  ChildPipes pipes;
  bool feedInput = options.input && !options.closeStdin;
  if ((feedInput && pipe2(pipes.in, O_CLOEXEC) != 0) || pipe2(pipes.out, O_CLOEXEC) != 0 ||
      pipe2(pipes.err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make pipes for " << result.command << ": " << std::strerror(errno);
    return result;
  }
  pid_t pid = 0;
  if (!startChild(program, args, options, testEnvironment(home, options.env), pipes, pid)) return result;
  // The parent must drop the child's ends. While it held a write end itself, the output pipes
  // would never reach end of file and exchange would run to the deadline.
  closeFd(pipes.in[0]);
  closeFd(pipes.out[1]);
  closeFd(pipes.err[1]);
  for (int fd : {pipes.in[1], pipes.out[0], pipes.err[0]})
    if (fd >= 0) setNonBlocking(fd);

  Clock::time_point deadline = Clock::now() + options.timeout;
  ExitStatus status;
  // Closed outputs do not prove that the child has ended, so it is reaped with whatever time
  // exchange has left.
  bool finished = exchange(pipes, feedInput ? std::string_view(*options.input) : std::string_view(), result,
                           deadline) &&
                  reapBefore(pid, deadline, status);
  if (!finished) status = killGroup(pid);
  // Assigns only the status part, keeping the command and outputs, and does so before the failure
  // message prints the result.
  static_cast<ExitStatus&>(result) = status;
  if (!finished) ADD_FAILURE() << "timed out after " << options.timeout.count() << " ms and was killed:\n" << result;
  return result;
}

RunResult runQarvo(const std::vector<std::string>& args, const RunOptions& options) {
  return runProgram(QARVO_BINARY, args, options);
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) {
  if (status.timedOut) os << "timed out, ";
  // A run killed at its timeout reads "timed out, killed by signal 9" and so on; with neither
  // signal nor exit code it was not run.
  if (status.signal) return os << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
  if (status.exitCode >= 0) return os << "exit code " << status.exitCode;
  return os << "not run";
}

std::ostream& operator<<(std::ostream& os, const RunResult& result) {
  // The cast picks the ExitStatus overload; without it this operator would call itself without
  // end.
  return os << "command: " << result.command << "\nended: " << static_cast<const ExitStatus&>(result)
            << "\n--- standard output (" << result.out.size() << " bytes) ---\n"
            << excerpt(result.out) << "\n--- standard error (" << result.err.size() << " bytes) ---\n"
            << excerpt(result.err) << "\n--- end ---";
}

}  // namespace qarvo::test

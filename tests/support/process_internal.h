// Pieces shared by the pipe runner and the pseudo-terminal runner: argument
// and environment arrays for exec, non-blocking reads, waiting for a child
// with a deadline and killing its process group. Not for tests themselves.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.h"

namespace qarvo::test::internal {

// A null-terminated char* array over owned strings, as exec wants it.
class CStringArray {
 public:
  explicit CStringArray(std::vector<std::string> strings);
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

std::string quoteCommand(const std::string& program, const std::vector<std::string>& args);
ExitStatus decodeWaitStatus(int status);
void setNonBlocking(int fd);
void closeFd(int& fd);

enum class ReadOutcome { kOpen, kClosed };
// Appends everything the descriptor has now; kClosed at end of file or error.
ReadOutcome readAvailable(int fd, std::string& sink);

// The start and end of a long text, for failure messages.
std::string excerpt(const std::string& text);

int millisecondsLeft(std::chrono::steady_clock::time_point deadline);
// Reaps the child if it ends before the deadline; false if it is still running.
bool reapBefore(pid_t pid, std::chrono::steady_clock::time_point deadline, ExitStatus& status);
// Kills the child's process group, reaps the child, and marks it timed out.
ExitStatus killGroup(pid_t pid);

}  // namespace qarvo::test::internal

// Redirection of the process's standard streams for in-process tests of the
// console code: standard input fed from a string, standard output or error
// captured into a temporary file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qarvo::testing {

class StdinFeed {
 public:
  explicit StdinFeed(const std::string& keys) {
    saved_ = dup(0);
    char path[] = "/tmp/qarvo-stdin-XXXXXX";
    int fd = mkstemp(path);
    (void)!write(fd, keys.data(), keys.size());
    lseek(fd, 0, SEEK_SET);
    unlink(path);
    dup2(fd, 0);
    close(fd);
  }
  ~StdinFeed() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

class Capture {
 public:
  explicit Capture(int fd = 1) : fd_(fd) {
    saved_ = dup(fd_);
    char path[] = "/tmp/qarvo-capture-XXXXXX";
    file_ = mkstemp(path);
    unlink(path);
    dup2(file_, fd_);
  }
  ~Capture() { restore(); }

  std::string text() {
    restore();
    std::string data;
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(file_, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
    return data;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }

  int fd_;
  int saved_;
  int file_;
};

}  // namespace qarvo::testing

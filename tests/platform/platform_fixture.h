// The fixture of the platform tests: every test runs in a fresh directory
// of its own (its TempDir's work area, also its working directory), with
// TZ=UTC and no drive table, and everything is put back afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace qarvo::test {

class PlatformTest : public TempDirTest {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(dir.path());
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("QARVO_DRIVES");
  }

  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    unsetenv("QARVO_DRIVES");
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Absolute path of a name in the test's directory.
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
    return at(name);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
  }

  // Whether this directory's file system keeps user xattrs (the archive bit
  // lives in one).
  bool userXattrsWork() const {
    std::string probe = write("xattr-probe", "");
    bool works = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return works;
  }

  // A DosDateTime from its fields.
  static uint32_t pack(int year, int month, int day, int hour, int minute, int second) {
    return (static_cast<uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) |
           (hour << 11) | (minute << 5) | (second / 2);
  }

  static void setTimes(const std::string& path, time_t accessed, time_t modified) {
    timespec times[2] = {{accessed, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  static struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
  }

  std::filesystem::path root_;

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace qarvo::test

// Temporary directories for tests: a fresh tree under $TMPDIR (or /tmp) that
// is removed with everything in it when the owner goes away, even after the
// program under test made files or folders read-only.
//
// Each TempDir holds two folders side by side: path(), the work area where a
// test puts its files and runs the program, and home(), which stands in for
// the user's home and holds the configuration registry. Keeping them apart
// means a run over "*" in the work area never meets the program's own state.
//
// Set QARVO_KEEP_TEMP=1 to keep the tree for inspection; its place is printed.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qarvo::test {

// Seconds since the epoch for a civil date and time in UTC (tests run with
// TZ=UTC, so this is also the program's local time).
std::time_t utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return work_; }
  const std::filesystem::path& home() const { return home_; }
  // The registry file that runs with this home use.
  std::filesystem::path registry() const { return home_ / "registry"; }

  // Paths given to the helpers below are relative to path(), or absolute.
  std::filesystem::path operator/(const std::filesystem::path& relative) const;

  // Writes the bytes (parent folders are made as needed) and returns the
  // file's full path. With mtime >= 0 the modification time is set too.
  std::filesystem::path write(const std::filesystem::path& file, std::string_view bytes,
                              std::time_t mtime = -1) const;
  std::filesystem::path makeDir(const std::filesystem::path& dir) const;
  void setMtime(const std::filesystem::path& file, std::time_t mtime) const;

  // A missing or unreadable file is a test failure and reads as "".
  std::string read(const std::filesystem::path& file) const;
  std::time_t mtime(const std::filesystem::path& file) const;
  bool exists(const std::filesystem::path& file) const;

  // Everything under the folder (default: the work area), as sorted paths
  // relative to it with "/" after folder names: {"a/", "a/b.txt", "c.txt"}.
  std::vector<std::string> list(const std::filesystem::path& dir = {}) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path work_;
  std::filesystem::path home_;
};

// A fixture whose every test has its own TempDir.
class TempDirTest : public ::testing::Test {
 protected:
  TempDir dir;
};

}  // namespace qarvo::test

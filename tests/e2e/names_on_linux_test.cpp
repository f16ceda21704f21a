// Names the way a Linux user has them: list files written on Windows,
// names that differ only in letter case, folders whose names begin with a
// dot, and paths longer than a Windows path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

class NamesOnLinuxTest : public QarvoTest {
 protected:
  // The member names of an archive, as Python's zipfile reads them, one a line.
  std::string members(const std::string& archive) {
    RunResult r = runProgram(
        "python3", {"-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", archive},
        {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }
};

TEST_F(NamesOnLinuxTest, ListFilesWithCrLfLineEndsSelect) {
  dir.write("keep.txt", "kept\n");
  dir.write("secret.txt", "stays out\n");
  dir.write("ex.lst", "secret.txt\r\n");
  dir.write("in.lst", "keep.txt\r\nsecret.txt\r\n");
  RunResult r = run({"-add", "-exclude=@ex.lst", "a.zip", "@in.lst"});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(members("a.zip"), "keep.txt\n");
}

}  // namespace
}  // namespace qarvo::test

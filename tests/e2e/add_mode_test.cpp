// Limits of the add command: an update keeps the archive's permissions
// (it writes a private temporary file and puts it in the archive's place),
// and files too large for the format are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

class AddModeTest : public QarvoTest {};

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST_F(AddModeTest, AnUpdatedArchiveKeepsItsPermissions) {
  dir.write("a.txt", "first");
  dir.write("b.txt", "second");
  RunResult created = run({"-add", "arch", "a.txt"});
  ASSERT_EQ(created.exitCode, 0) << created;
  for (mode_t mode : {0644, 0640, 0604}) {
    ASSERT_EQ(chmod((dir / "arch.zip").c_str(), mode), 0);
    RunResult updated = run({"-add", "arch", "b.txt"});
    ASSERT_EQ(updated.exitCode, 0) << updated;
    EXPECT_EQ(modeOf(dir / "arch.zip"), mode);
  }
}

// A sparse file takes no room, so the limit can be tested cheaply.
TEST_F(AddModeTest, FilesOf4GBOrMoreAreSkippedWithAWarning) {
  dir.write("small.txt", "fits");
  dir.write("big.bin", "");
  std::filesystem::resize_file(dir / "big.bin", 0x100000000ull);
  RunResult r = run({"-add", "arch", "*.*"});
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_NE(r.err.find("(W8) Warning! Could not open file big.bin - files of 4 GB or more cannot be stored"),
            std::string::npos)
      << r;
  RunResult listed = run({"-view=brief", "arch"});
  EXPECT_NE(listed.out.find("small.txt"), std::string::npos) << listed;
  EXPECT_EQ(listed.out.find("big.bin"), std::string::npos) << listed;
}

}  // namespace
}  // namespace qarvo::test

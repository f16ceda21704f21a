// An update writes a private temporary file and puts it in the archive's
// place: the archive must keep the permissions it had.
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

}  // namespace
}  // namespace qarvo::test

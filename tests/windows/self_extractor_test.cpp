// The Windows self-extractor (the default type, carried by the Linux build)
// under Wine: it gives back the tree it carries with its times, the peers
// read the file as a ZIP archive, a damaged member and hostile names are
// caught, and the place of the spanning signature in its header is free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_builder.h"
#include "support/peers.h"
#include "support/test_bytes.h"
#include "windows/wine.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

const std::time_t kStamp = utcTime(2021, 3, 4, 5, 6, 8);

class WindowsSelfExtractorTest : public WineTest {
 protected:
  RunResult runSelfExtractor(const std::string& file, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd) const {
    std::vector<std::string> all = {(dir / file).string()};
    all.insert(all.end(), args.begin(), args.end());
    return runWine(all, {.cwd = cwd});
  }
};

// Made by the Linux build with the default type, run in an empty folder:
// the tree comes back byte for byte with its times, and the peers accept
// the file, whose offsets count the program.
TEST_F(WindowsSelfExtractorTest, RestoresTheTreeAndPeersAcceptIt) {
  dir.write("tree/readme.txt", std::string(3000, 'r') + "\n", kStamp);
  dir.write("tree/empty.dat", "", kStamp + 60);
  dir.write("tree/sub/random.bin", randomBytes<std::string>(50000, 7), kStamp + 120);
  RunResult made = runLinux({"-add", "-directories", "-sfx", "arch", "tree"});
  ASSERT_EQ(made.exitCode, 0) << made;
  std::string program = dir.read("arch.exe");
  ASSERT_EQ(program.substr(0, 2), "MZ");
  // Offset 32 is where a spanned set keeps its signature.
  EXPECT_EQ(program.substr(32, 4), std::string(4, '\0'));

  dir.makeDir("out");
  RunResult ran = runSelfExtractor("arch.exe", {}, dir / "out");
  ASSERT_EQ(ran.exitCode, 0) << ran;
  for (const char* file : {"tree/readme.txt", "tree/empty.dat", "tree/sub/random.bin"}) {
    EXPECT_EQ(dir.read(std::filesystem::path("out") / file), dir.read(file)) << file;
    EXPECT_EQ(dir.mtime(std::filesystem::path("out") / file), dir.mtime(file)) << file;
  }
  EXPECT_EQ(dir.list("out/tree"), dir.list("tree"));

  for (const char* tool : {"unzip", kSevenZip, "python3"}) REQUIRE_PEER(tool);
  expectPeersTestClean(dir.path(), "arch.exe");
}

// One byte changed in a stored member: the CRC failure is named, no file is
// left for it, and the exit code says so. The same program with the
// spanning signature written at offset 32 still runs.
TEST_F(WindowsSelfExtractorTest, DamagedMemberFailsAndSignaturePlaceIsFree) {
  dir.write("a.txt", "the quick brown fox jumps over the lazy dog");
  ASSERT_EQ(runLinux({"-add", "-store", "-sfx", "arch", "a.txt"}).exitCode, 0);
  std::string bytes = dir.read("arch.exe");
  size_t at = bytes.rfind("the quick brown fox");
  ASSERT_NE(at, std::string::npos);

  std::string signed_ = bytes;
  signed_.replace(32, 4, "PK\x07\x08");
  dir.write("signed.exe", signed_);
  dir.makeDir("signed");
  RunResult ran = runSelfExtractor("signed.exe", {}, dir / "signed");
  EXPECT_EQ(ran.exitCode, 0) << ran;
  EXPECT_EQ(dir.read("signed/a.txt"), "the quick brown fox jumps over the lazy dog");

  bytes[at + 4] ^= 0x20;
  dir.write("bad.exe", bytes);
  dir.makeDir("out");
  RunResult bad = runSelfExtractor("bad.exe", {}, dir / "out");
  EXPECT_NE(bad.exitCode, 0) << bad;
  EXPECT_THAT(bad.err, HasSubstr("a.txt: CRC check failed"));
  EXPECT_FALSE(dir.exists("out/a.txt"));
}

// Names that climb out of the folder, are absolute or carry a drive are
// refused; the rest still comes out, and the exit code says so.
TEST_F(WindowsSelfExtractorTest, HostileNamesWriteNothingOutsideTheFolder) {
  const std::string absolute = "/tmp/qarvo-wine-sfx-absolute.txt";
  std::vector<TestMember> members(4);
  members[0].name = "../escaped.txt";
  members[1].name = absolute;
  members[2].name = "C:/qarvo-wine-sfx-drive.txt";
  members[3].name = "fine.txt";
  for (TestMember& m : members) m.data = "data of " + m.name;
  dir.write("hostile.zip", buildArchive(members));
  RunResult made = runLinux({"-sfx", "hostile.zip"});
  ASSERT_EQ(made.exitCode, 0) << made;
  dir.makeDir("box/in");
  RunResult ran = runSelfExtractor("hostile.exe", {}, dir / "box/in");
  EXPECT_NE(ran.exitCode, 0) << ran;
  EXPECT_THAT(ran.err, HasSubstr("unsafe name refused"));
  EXPECT_EQ(dir.list("box"), (std::vector<std::string>{"in/", "in/fine.txt"}));
  EXPECT_FALSE(std::filesystem::exists(absolute));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QARVO_WINE_PREFIX) / "drive_c/qarvo-wine-sfx-drive.txt"));
}

}  // namespace
}  // namespace qarvo::test

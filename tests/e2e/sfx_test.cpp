// Self-extractors: the Linux stub runs and gives back the tree it carries,
// other ZIP readers accept the file, damage and hostile names are caught
// by the stub, the type table comes from the stub data file, and every
// -sfx type writes (or keeps, or leaves out) the stub it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"
#include "sfx/sfx_stub.h"
#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::time_t kStamp = utcTime(2021, 3, 4, 5, 6, 8);
const std::string kLinuxType = QARVO_SFX_TYPE;

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

uint32_t modeOf(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SfxTest : public QarvoTest {
 protected:
  // A small tree with a folder, an empty file, a file that deflates and one
  // that does not, each with its own time and mode.
  void makeTree() {
    dir.write("tree/readme.txt", std::string(3000, 'r') + "\n", kStamp);
    dir.write("tree/empty.dat", "", kStamp + 60);
    dir.write("tree/sub/random.bin", randomBytes<std::string>(50000, 11), kStamp + 120);
    dir.write("tree/sub/run.sh", "#!/bin/sh\necho hi\n", kStamp + 180);
    std::filesystem::permissions(dir / "tree/sub/run.sh", std::filesystem::perms(0750));
    std::filesystem::permissions(dir / "tree/readme.txt", std::filesystem::perms(0640));
  }
  RunResult runStub(const std::filesystem::path& stub, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd, std::optional<std::string> input = std::nullopt) const {
    return runProgram(stub.string(), args, {.cwd = cwd, .input = std::move(input)});
  }
  // A stub data file holding the Linux stub as a module of this name, id
  // and description, encrypted with password.
  void makeDataFile(const std::filesystem::path& file, const std::string& password, const std::string& name,
                    const std::string& id, const std::string& description) const {
    RunResult r = runProgram(QARVO_SFX_DATA_TOOL, {file.string(), password, name, id, description, QARVO_SFX_STUB});
    ASSERT_EQ(r.exitCode, 0) << r;
  }
  std::string head(const std::filesystem::path& file, size_t n) const { return dir.read(file).substr(0, n); }
};

// The stub, run by name in an empty folder, restores the tree byte for byte
// with its times and modes; and the file is an ordinary ZIP archive to the
// peers, whose offsets include the stub.
TEST_F(SfxTest, LinuxSelfExtractorRestoresTheTreeAndPeersAcceptIt) {
  makeTree();
  RunResult made = run({"-add", "-directories", "-sfx=" + kLinuxType, "arch", "tree"});
  ASSERT_EQ(made.exitCode, 0) << made;
  ASSERT_TRUE(dir.exists("arch.exe"));
  EXPECT_EQ(head("arch.exe", 4), "\x7F" "ELF");
  EXPECT_EQ(modeOf(dir / "arch.exe") & 0111, 0111 & ~currentUmask());

  dir.makeDir("out");
  RunResult ran = runStub(dir / "arch.exe", {}, dir / "out");
  ASSERT_EQ(ran.exitCode, 0) << ran;
  for (const char* file : {"tree/readme.txt", "tree/empty.dat", "tree/sub/random.bin", "tree/sub/run.sh"}) {
    EXPECT_EQ(dir.read(std::filesystem::path("out") / file), dir.read(file)) << file;
    EXPECT_EQ(dir.mtime(std::filesystem::path("out") / file), dir.mtime(file)) << file;
    EXPECT_EQ(modeOf(dir / "out" / file), modeOf(dir / file)) << file;
  }
  EXPECT_EQ(dir.list("out/tree"), dir.list("tree"));

  for (const char* tool : {"unzip", kSevenZip, "python3"}) REQUIRE_PEER(tool);
  expectPeersTestClean(dir.path(), "arch.exe");
}

TEST_F(SfxTest, StubExtractsIntoTheFolderNamedAndLists) {
  makeTree();
  ASSERT_EQ(run({"-add", "-directories", "-sfx=" + kLinuxType, "arch", "tree"}).exitCode, 0);
  RunResult listed = runStub(dir / "arch.exe", {"-l"}, dir.path());
  EXPECT_EQ(listed.exitCode, 0) << listed;
  EXPECT_THAT(listed.out, HasSubstr("tree/sub/random.bin"));
  EXPECT_FALSE(dir.exists("tree2"));

  RunResult ran = runStub(dir / "arch.exe", {"made/here"}, dir.path());
  ASSERT_EQ(ran.exitCode, 0) << ran;
  EXPECT_EQ(dir.read("made/here/tree/sub/random.bin"), dir.read("tree/sub/random.bin"));
}

// One byte changed in a stored member: the stub names the CRC failure,
// leaves no file for it and ends non-zero.
TEST_F(SfxTest, DamagedMemberFailsItsCrcCheck) {
  dir.write("a.txt", "the quick brown fox jumps over the lazy dog");
  ASSERT_EQ(run({"-add", "-store", "-sfx=" + kLinuxType, "arch", "a.txt"}).exitCode, 0);
  std::string bytes = dir.read("arch.exe");
  size_t at = bytes.rfind("the quick brown fox");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] ^= 0x20;
  dir.write("bad.exe", bytes);
  std::filesystem::permissions(dir / "bad.exe", std::filesystem::perms(0755));
  dir.makeDir("out");
  RunResult ran = runStub(dir / "bad.exe", {}, dir / "out");
  EXPECT_NE(ran.exitCode, 0) << ran;
  EXPECT_THAT(ran.err, HasSubstr("a.txt: CRC check failed"));
  EXPECT_FALSE(dir.exists("out/a.txt"));
}

// Names that climb out of the folder or are absolute are refused; the
// other members still come out, and the run ends non-zero.
TEST_F(SfxTest, HostileNamesWriteNothingOutsideTheFolder) {
  std::vector<TestMember> members(3);
  members[0].name = "../escaped.txt";
  members[1].name = "/tmp/qarvo-sfx-absolute.txt";
  members[2].name = "fine.txt";
  for (TestMember& m : members) m.data = "data of " + m.name;
  dir.write("hostile.zip", buildArchive(members));
  RunResult made = run({"-sfx=" + kLinuxType, "hostile.zip"});
  ASSERT_EQ(made.exitCode, 0) << made;
  dir.makeDir("box/in");
  RunResult ran = runStub(dir / "hostile.exe", {}, dir / "box/in");
  EXPECT_NE(ran.exitCode, 0) << ran;
  EXPECT_THAT(ran.err, HasSubstr("unsafe name refused"));
  EXPECT_EQ(dir.list("box"), (std::vector<std::string>{"in/", "in/fine.txt"}));
  EXPECT_FALSE(std::filesystem::exists("/tmp/qarvo-sfx-absolute.txt"));
}

TEST_F(SfxTest, EncryptedMembersTakeThePasswordTyped) {
  dir.write("secret.txt", "only for those who know");
  ASSERT_EQ(run({"-add", "-password=letmein", "-sfx=" + kLinuxType, "arch", "secret.txt"}).exitCode, 0);
  dir.makeDir("right");
  RunResult right = runStub(dir / "arch.exe", {}, dir / "right", "letmein\n");
  EXPECT_EQ(right.exitCode, 0) << right;
  EXPECT_EQ(dir.read("right/secret.txt"), "only for those who know");
  dir.makeDir("wrong");
  RunResult wrong = runStub(dir / "arch.exe", {}, dir / "wrong", "guess\n");
  EXPECT_NE(wrong.exitCode, 0) << wrong;
  EXPECT_THAT(wrong.err, HasSubstr("secret.txt: incorrect password"));
  EXPECT_FALSE(dir.exists("wrong/secret.txt"));
}

// Off a terminal nobody can answer the question: the file is kept and the
// run says so, unless -o overwrites.
TEST_F(SfxTest, ExistingFilesAreOverwrittenOnlyWithDashO) {
  dir.write("a.txt", "new");
  ASSERT_EQ(run({"-add", "-sfx=" + kLinuxType, "arch", "a.txt"}).exitCode, 0);
  dir.write("out/a.txt", "old");
  RunResult kept = runStub(dir / "arch.exe", {}, dir / "out");
  EXPECT_NE(kept.exitCode, 0) << kept;
  EXPECT_THAT(kept.err, HasSubstr("not overwritten"));
  EXPECT_EQ(dir.read("out/a.txt"), "old");
  RunResult overwritten = runStub(dir / "arch.exe", {"-o"}, dir / "out");
  EXPECT_EQ(overwritten.exitCode, 0) << overwritten;
  EXPECT_EQ(dir.read("out/a.txt"), "new");
}

TEST_F(SfxTest, ListsTheBuiltInTypesThenTheModules) {
  const std::string builtIns =
      "   DOSFULL        - 2.04g compatible SFX for DOS\n"
      "   JRDOS          - 2.04g compatible SFX Junior for DOS\n"
      "   WIN16          - V2.50 16-bit SFX for Windows 3.x\n"
      "   WIN32_X86_C250 - V2.50 Command Line SFX for Windows95/NT on X86\n";
  RunResult beside = run({"-listsfxtypes"});
  EXPECT_EQ(beside.exitCode, 0) << beside;
  EXPECT_THAT(beside.out, HasSubstr(builtIns + "   " + kLinuxType));

  // A copy of the program with no data file beside it lists the four.
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(QARVO_BINARY, dir / "bin/qarvo25");
  RunResult alone = runProgram((dir / "bin/qarvo25").string(), {"-listsfxtypes"}, {.cwd = dir.path()});
  EXPECT_EQ(alone.exitCode, 0) << alone;
  EXPECT_THAT(alone.out, HasSubstr(builtIns));
  EXPECT_EQ(alone.out.find("   ", alone.out.find(builtIns) + builtIns.size()), std::string::npos) << alone.out;

  // One in the current folder wins over the one beside the program, and
  // $QVSFXDATA is asked when there is none in the current folder.
  makeDataFile(dir / "qvsfxs.dat", kModulePassword, "DEMO", "7", "Demo");
  RunResult local = run({"-listsfxtypes"});
  EXPECT_THAT(local.out, HasSubstr(builtIns + "   DEMO           - Demo\n"));
  EXPECT_THAT(local.out, Not(HasSubstr(kLinuxType)));
  std::filesystem::rename(dir / "qvsfxs.dat", dir / "bin/QVSFXS.DAT");
  RunResult named = runProgram((dir / "bin/qarvo25").string(), {"-listsfxtypes"},
                               {.cwd = dir.path(), .env = {{"QVSFXDATA", (dir / "bin/QVSFXS.DAT").string()}}});
  EXPECT_THAT(named.out, HasSubstr("   DEMO           - Demo\n"));
}

// Each type on an archive that has a stub and on one that has none: NONE
// leaves it out, UNKNOWN keeps what there is byte for byte, a module
// writes its stub.
TEST_F(SfxTest, EachTypeWritesKeepsOrLeavesOutTheStub) {
  dir.write("a.txt", "some text");
  ASSERT_EQ(run({"-add", "plain", "a.txt"}).exitCode, 0);
  ASSERT_EQ(run({"-add", "-sfx=" + kLinuxType, "stubbed", "a.txt"}).exitCode, 0);
  std::string stub = dir.read(QARVO_SFX_STUB);
  std::string stubbed = dir.read("stubbed.exe");
  ASSERT_EQ(stubbed.substr(0, stub.size()), stub);

  struct Case {
    std::string archive, type, output, expectedStart;
  };
  const Case cases[] = {
      {"stubbed.exe", "none", "a1.exe", "PK\x03\x04"},
      {"stubbed.exe", "unknown", "a2.exe", stub},
      {"plain.zip", "unknown", "a3.exe", "PK\x03\x04"},
      {"plain.zip", kLinuxType, "a4.exe", stub},
      {"plain.zip", "dosfull", "a5.exe", "MZ"},
  };
  for (const Case& c : cases) {
    RunResult r = run({"-sfx=" + c.type, "-namesfx=" + c.output, c.archive});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(head(c.output, c.expectedStart.size()), c.expectedStart) << c.type << " on " << c.archive;
    RunResult test = run({"-test", c.output});
    EXPECT_EQ(test.exitCode, 0) << test;
  }
  // The archive itself is left as it was.
  EXPECT_EQ(dir.read("stubbed.exe"), stubbed);
}

// Command 15 names its file after the archive; -namesfx names the output
// of an add as well.
TEST_F(SfxTest, SelfExtractorNames) {
  dir.write("a.txt", "some text");
  ASSERT_EQ(run({"-add", "backup.old", "a.txt"}).exitCode, 0);
  RunResult command15 = run({"-sfx=" + kLinuxType, "backup.old"});
  EXPECT_EQ(command15.exitCode, 0) << command15;
  EXPECT_TRUE(dir.exists("backup.old.exe"));
  RunResult named = run({"-add", "-sfx=" + kLinuxType, "-namesfx=setup.run", "fresh", "a.txt"});
  EXPECT_EQ(named.exitCode, 0) << named;
  EXPECT_THAT(named.out, HasSubstr("setup.run"));
  EXPECT_TRUE(dir.exists("setup.run"));
  EXPECT_FALSE(dir.exists("fresh.exe"));
  dir.makeDir("out");
  RunResult ran = runStub(dir / "setup.run", {}, dir / "out");
  EXPECT_EQ(ran.exitCode, 0) << ran;
  EXPECT_EQ(dir.read("out/a.txt"), "some text");
}

// A module that the module password does not open: W20 naming the data
// file, and the archive is written without a stub.
TEST_F(SfxTest, DataFileWithAnotherPasswordGivesW20AndAPlainArchive) {
  makeDataFile(dir / "qvsfxs.dat", "other", "LOCKED", "9", "Locked");
  dir.write("a.txt", "some text");
  RunResult r = run({"-add", "-sfx=locked", "arch", "a.txt"});
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_THAT(r.err, HasSubstr("Incorrect password for file: qvsfxs.dat"));
  EXPECT_EQ(head("arch.exe", 4), "PK\x03\x04");
  EXPECT_EQ(run({"-test", "arch.exe"}).exitCode, 0);
}

// The DOS types' program: DOSBox runs it headless and it prints its line.
TEST_F(SfxTest, DosStubPrintsItsNoticeUnderDos) {
  REQUIRE_PEER("dosbox");
  dir.write("a.txt", "some text");
  dir.makeDir("dos");
  ASSERT_EQ(run({"-add", "-sfx=win16", "dos/ARCH", "a.txt"}).exitCode, 0);
  RunResult r = runProgram("dosbox", {"-c", "mount c " + (dir / "dos").string(), "-c", "c:", "-c",
                                      "ARCH.EXE > OUT.TXT", "-c", "exit"},
                           {.cwd = dir.path(), .env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("dos/OUT.TXT"), "This self-extractor needs a newer system; any ZIP tool can open this file.\r\n");
}

}  // namespace
}  // namespace qarvo::test

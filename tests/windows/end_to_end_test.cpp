// qarvo25.exe under Wine, end to end: the commands on a small tree with
// names outside ASCII, the archives it writes judged by the Linux build and
// the peers (and theirs read by it), the registry, exit codes, a removable
// drive with a label, and answers piped to its questions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "support/peers.h"
#include "windows/wine.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Names in code page 437 (stored so), outside it (stored as UTF-8 with the
// flag), in a subfolder, and a file that deflates.
const std::map<std::string, std::string> kTree = {
    {"docs/a.txt", "alpha\n"},
    {"docs/grüße.txt", "grüße\n"},
    {"docs/日本語/名前.txt", "names outside every code page\n"},
    {"docs/sub/big.txt", std::string(20000, 'q') + "end\n"},
};

// The member names as Python's zipfile decodes them, one a line.
constexpr const char* kNames = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for name in sorted(i.filename for i in z.infolist() if not i.is_dir()):
        print(name)
)";

class WindowsBuildTest : public WineTest {
 protected:
  void writeTree(const std::string& root) const {
    for (const auto& [name, bytes] : kTree) dir.write(root + "/" + name, bytes);
  }

  // Every file of kTree is found under root with its bytes.
  void expectTree(const std::string& root) const {
    for (const auto& [name, bytes] : kTree) {
      ASSERT_TRUE(dir.exists(root + "/" + name)) << root << "/" << name;
      EXPECT_EQ(dir.read(root + "/" + name), bytes) << name;
    }
  }

  RunResult tool(const std::string& program, const std::vector<std::string>& args) const {
    return runProgram(program, args, {.cwd = dir.path()});
  }
};

// What the .exe writes, the Linux build and every peer read, with the names
// as they were on disk; and the .exe reads its own archive back.
TEST_F(WindowsBuildTest, ArchiveOfTheExeIsReadEverywhere) {
  writeTree("src");
  RunResult added = runExe({"-add", "-directories", "../save", "docs/"}, {.cwd = dir / "src"});
  ASSERT_EQ(added.exitCode, 0) << added;

  RunResult listed = runExe({"save"});
  ASSERT_EQ(listed.exitCode, 0) << listed;
  for (const auto& [name, bytes] : kTree) EXPECT_THAT(listed.out, HasSubstr(name)) << listed;
  // The console's line break is "\r\n", and only that.
  std::string out = listed.out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(out.begin(), out.end(), '\r')) << listed;
  EXPECT_THAT(out, HasSubstr("\r\n"));

  RunResult tested = runExe({"-test", "save"});
  EXPECT_EQ(tested.exitCode, 0) << tested;
  RunResult extracted = runExe({"-extract", "-directories", "save", "exe/"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted;
  expectTree("exe");
  // A member named on the command line outside every code page: the
  // command line reaches the program as UTF-16.
  RunResult named = runExe({"-extract", "save", "one/", "docs/日本語/名前.txt"});
  ASSERT_EQ(named.exitCode, 0) << named;
  EXPECT_EQ(dir.list("one"), std::vector<std::string>{"名前.txt"});

  RunResult linux = runLinux({"-extract", "-directories", "save", "linux/"});
  ASSERT_EQ(linux.exitCode, 0) << linux;
  expectTree("linux");

  REQUIRE_PEER("unzip");
  REQUIRE_PEER(kSevenZip);
  RunResult unzip = tool("unzip", {"-t", "save.zip"});
  EXPECT_EQ(unzip.exitCode, 0) << unzip;
  RunResult seven = tool(kSevenZip, {"t", "save.zip"});
  EXPECT_EQ(seven.exitCode, 0) << seven;
  dir.write("names.py", kNames);
  RunResult python = tool("python3", {"names.py", "save.zip"});
  ASSERT_EQ(python.exitCode, 0) << python;
  std::string expected;
  for (const auto& [name, bytes] : kTree) expected += name + "\n";
  EXPECT_EQ(python.out, expected);
}

// The reverse: archives of the Linux build and of Info-ZIP zip pass the
// .exe's test and extract byte for byte, names outside ASCII included.
TEST_F(WindowsBuildTest, ExeReadsTheLinuxBuildAndInfoZip) {
  writeTree("src");
  RunResult linux = run({"-add", "-directories", "../linux", "docs/"}, {.cwd = dir / "src"});
  ASSERT_EQ(linux.exitCode, 0) << linux;
  REQUIRE_PEER("zip");
  RunResult zip = runProgram("zip", {"-r", "-q", "../infozip.zip", "docs"}, {.cwd = dir / "src"});
  ASSERT_EQ(zip.exitCode, 0) << zip;
  for (const char* archive : {"linux", "infozip"}) {
    SCOPED_TRACE(archive);
    RunResult tested = runExe({"-test", archive});
    EXPECT_EQ(tested.exitCode, 0) << tested;
    RunResult extracted = runExe({"-extract", "-directories", archive, std::string(archive) + "/"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted;
    expectTree(archive);
  }
}

// Update replaces a member with the newer file, delete removes one, and
// the Linux build sees the result.
TEST_F(WindowsBuildTest, UpdateAndDelete) {
  dir.write("a.txt", "old\n", utcTime(2020, 1, 2));
  dir.write("b.txt", "bravo\n", utcTime(2020, 1, 2));
  RunResult added = runExe({"-add", "u", "a.txt", "b.txt"});
  ASSERT_EQ(added.exitCode, 0) << added;
  dir.write("a.txt", "newer and longer\n", utcTime(2021, 3, 4));
  RunResult updated = runExe({"-add=update", "u", "*.txt"});
  ASSERT_EQ(updated.exitCode, 0) << updated;
  RunResult deleted = runExe({"-delete", "u", "b.txt"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted;

  RunResult extracted = runLinux({"-extract", "u", "out/"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted;
  EXPECT_EQ(dir.list("out"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(dir.read("out/a.txt"), "newer and longer\n");
}

// Members encrypted by the .exe open with the password in unzip and in the
// .exe; a wrong password writes nothing.
TEST_F(WindowsBuildTest, Encryption) {
  dir.write("secret.txt", "the plans\n");
  RunResult added = runExe({"-add", "-password=s3cret", "e", "secret.txt"});
  ASSERT_EQ(added.exitCode, 0) << added;
  REQUIRE_PEER("unzip");
  RunResult unzip = runProgram("unzip", {"-p", "-P", "s3cret", "e.zip", "secret.txt"}, {.cwd = dir.path()});
  EXPECT_EQ(unzip.exitCode, 0) << unzip;
  EXPECT_EQ(unzip.out, "the plans\n");

  RunResult right = runExe({"-extract", "-password=s3cret", "e", "right/"});
  EXPECT_EQ(right.exitCode, 0) << right;
  EXPECT_EQ(dir.read("right/secret.txt"), "the plans\n");
  RunResult wrong = runExe({"-extract", "-password=guess", "e", "wrong/"});
  EXPECT_NE(wrong.exitCode, 0) << wrong;
  EXPECT_FALSE(dir.exists("wrong/secret.txt"));
}

// The configuration command stores its values in the real registry, where
// Wine's reg sees them, and the next run lists them; -default resets them.
TEST_F(WindowsBuildTest, ConfigurationLivesInTheRegistry) {
  const std::string key = "HKCU\\Software\\Velmot\\Qarvo";
  runWine({"reg", "delete", key, "/f"});
  RunResult stored = runExe({"-configuration", "-level=9", "-exclude=*.bäk"}, {.input = "yn"});
  ASSERT_EQ(stored.exitCode, 0) << stored;

  // reg exports UTF-16; the text around the values is ASCII, so its low
  // bytes read as the text. The list is UTF-16 in the registry: "*.bäk",
  // ä as 0xE4.
  RunResult exported = runWine({"reg", "export", key, "store.reg"});
  ASSERT_EQ(exported.exitCode, 0) << exported;
  std::string utf16 = dir.read("store.reg"), values;
  for (size_t i = 0; i < utf16.size(); i += 2) values += utf16[i];
  values = withoutCarriageReturns(values);
  EXPECT_THAT(values, HasSubstr("\n\"Compression\"=dword:00000009\n")) << values;
  EXPECT_THAT(values, HasSubstr("\n\"ExcludeFileAdd\"=hex(7):2a,00,2e,00,62,00,e4,00,6b,00,00,00,00,00\n"))
      << values;

  RunResult listed = runExe({"-configuration"});
  EXPECT_THAT(listed.out, HasSubstr(" Compression level:     9")) << listed;
  EXPECT_THAT(listed.out, HasSubstr("*.bäk")) << listed;

  RunResult reset = runExe({"-default"});
  ASSERT_EQ(reset.exitCode, 0) << reset;
  RunResult query = runWine({"reg", "query", key, "/v", "Compression"});
  EXPECT_THAT(withoutCarriageReturns(query.out), HasSubstr("Compression    REG_DWORD    0x5\n")) << query;
}

// Failing runs end with the same error and exit code as on Linux, the
// message's line breaks aside.
TEST_F(WindowsBuildTest, ErrorsMatchTheLinuxBuild) {
  dir.write("a.txt", "alpha\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-nosuchoption", "a.zip"},
      {"-extract", "missing.zip"},
      {"-add", "empty.zip", "nothing*.none"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult exe = runExe(args);
    RunResult linux = runLinux(args);
    EXPECT_NE(linux.exitCode, 0) << linux;
    EXPECT_EQ(exe.exitCode, linux.exitCode) << exe;
    EXPECT_EQ(withoutCarriageReturns(exe.err), linux.err);
  }
}

// A damaged archive: the repair offer answered "n" through a pipe, and
// -nofix, both end with the internal error, whose exit code on Windows is
// its number plus 149 (seen whole by cmd; a Unix parent sees 8 bits).
TEST_F(WindowsBuildTest, InternalErrorExitsWithNumberPlus149) {
  dir.write("a.txt", "alpha\n");
  ASSERT_EQ(runLinux({"-add", "whole", "a.txt"}).exitCode, 0);
  std::string whole = dir.read("whole.zip");
  dir.write("damaged.zip", whole.substr(0, whole.find(std::string("PK\x01\x02", 4))));

  RunResult refused = runExe({"-test", "damaged.zip"}, {.input = "n"});
  EXPECT_EQ(refused.exitCode, seenExitCode(152 + 149)) << refused;
  EXPECT_THAT(refused.err, HasSubstr("(Z152)")) << refused;

  RunResult batch;
  EXPECT_EQ(fullExitCode({"-test", "-nofix", "damaged.zip"}, &batch), 152 + 149) << batch;
  EXPECT_FALSE(dir.exists("rebuilt.zip"));
}

// The overwrite question takes its answer from a pipe.
TEST_F(WindowsBuildTest, PipedAnswerToTheOverwriteQuestion) {
  dir.write("a.txt", "archived\n");
  ASSERT_EQ(runExe({"-add", "q", "a.txt"}).exitCode, 0);
  const struct {
    const char* answer;
    const char* after;
  } cases[] = {{"n", "on disk\n"}, {"y", "archived\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    dir.write("a.txt", "on disk\n");
    RunResult r = runExe({"-extract", "q"}, {.input = c.answer});
    EXPECT_THAT(r.err, HasSubstr("a.txt already exists.")) << r;
    EXPECT_EQ(dir.read("a.txt"), c.after);
  }
}

// Drive X: of the test prefix is a floppy labelled QVDISK1 (wine_prefix.sh;
// Wine keeps the label in .windows-label and reads it once, when the drive
// appears, so the test leaves the label as it found it). The label is
// archived with -volume, and a label member is set on the drive when
// extracted there.
TEST_F(WindowsBuildTest, RemovableDriveLabel) {
  const std::string floppy = floppyFolder();
  std::filesystem::remove(floppy + "/a.txt");
  dir.write("a.txt", "alpha\n");
  RunResult added = runExe({"-add", "-volume=x", "v", "a.txt"});
  ASSERT_EQ(added.exitCode, 0) << added;
  RunResult listed = runExe({"v"});
  EXPECT_THAT(listed.out, HasSubstr("--wV---  QVDISK1")) << listed;

  // The label of another disk, archived by the Linux build from a drive of
  // its own.
  dir.write("disk2/.windows-label", "SAVED2\n");
  RunResult other = run({"-add", "-volume=a", "other", "a.txt"}, {.env = {{"QARVO_DRIVES", "A=" + (dir / "disk2").string() + ":removable"}}});
  ASSERT_EQ(other.exitCode, 0) << other;
  RunResult extracted = runExe({"-extract", "-volume", "other", "X:/"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted;
  EXPECT_EQ(withoutCarriageReturns(dir.read(floppy + "/.windows-label")), "SAVED2\n");
  EXPECT_EQ(dir.read(floppy + "/a.txt"), "alpha\n");
  dir.write(floppy + "/.windows-label", "QVDISK1\n");
}

}  // namespace
}  // namespace qarvo::test

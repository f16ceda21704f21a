// Spanning over real disks: small tmpfs file systems stand for the disks of
// a removable drive A: (QARVO_DRIVES), so a full disk is the file system's
// own short write. The drive's folder holds whichever disk is "inserted"
// (bind-mounted there), and the test swaps disks when the program asks for
// one, on a pseudo-terminal, as a user would.
//
// Mounting needs root (as the test command runs in CI); where it is
// refused the test fails and says why. Every mount is undone when the test
// ends, passed or failed, and the tests of this suite run one at a time.
#include <sys/mount.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// tmpfs file systems of one size, and the drive folder they are inserted in.
class Disks {
 public:
  Disks(int count, const std::string& size) {
    drive_ = root_.makeDir("drive");
    for (int n = 1; n <= count; ++n) {
      fs::path disk = root_.makeDir("disk" + std::to_string(n));
      if (!mountAt("tmpfs", disk, "tmpfs", 0, "size=" + size)) return;
      disks_.push_back(disk);
    }
  }
  ~Disks() {
    if (inserted_) umount2(drive_.c_str(), 0);
    for (const fs::path& disk : disks_) umount2(disk.c_str(), 0);
  }
  Disks(const Disks&) = delete;
  Disks& operator=(const Disks&) = delete;

  bool ready() const { return !refused_; }
  // Takes out the disk in the drive, if any, and puts disk n (from 1) in.
  void insert(int n) {
    if (inserted_ && umount2(drive_.c_str(), 0) != 0) ADD_FAILURE() << "cannot take the disk out: " << strerror(errno);
    inserted_ = mountAt(disk(n).c_str(), drive_, nullptr, MS_BIND, "");
  }
  fs::path disk(int n) const { return disks_.at(static_cast<size_t>(n - 1)); }
  std::string drives() const { return "A=" + drive_.string() + ":removable"; }
  std::string label(int n) const {
    std::string text = fs::exists(disk(n) / ".windows-label") ? root_.read(disk(n) / ".windows-label") : "";
    return text.substr(0, text.find('\n'));
  }
  void setLabel(int n, const std::string& label) const { root_.write(disk(n) / ".windows-label", label + "\n"); }
  // Nothing can be written to disk n any more (its label included).
  void makeReadOnly(int n) {
    if (mount(nullptr, disk(n).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      ADD_FAILURE() << "cannot make disk " << n << " read-only: " << strerror(errno);
  }

 private:
  bool mountAt(const char* source, const fs::path& target, const char* type, unsigned long flags,
               const std::string& data) {
    if (mount(source, target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) == 0) return true;
    refused_ = true;
    ADD_FAILURE() << "mounting " << source << " at " << target << " was refused (" << strerror(errno)
                  << "); the spanning tests mount small file systems as disks and must run as root";
    return false;
  }

  TempDir root_;
  fs::path drive_;
  std::vector<fs::path> disks_;
  bool inserted_ = false;
  bool refused_ = false;
};

// Whole prompts: a key sent before the prompt is complete may be typed
// ahead of the question, and the program drops keys typed ahead.
const std::regex kDiskPrompt(
    R"(Insert disk +(\d+) of the set in the drive, then press any key\.\.\.|)"
    R"(Insert the (last) disk of the set in the drive and press a key to go on, Esc to stop\.)");
constexpr char kLastDiskPrompt[] =
    "Insert the last disk of the set in the drive and press a key to go on, Esc to stop.";
std::string diskPrompt(int disk) {
  char text[80];
  std::snprintf(text, sizeof text, "Insert disk %3d of the set in the drive, then press any key...", disk);
  return text;
}
const std::regex kJustWritten("the one just written to");
const std::regex kYesNoAll(R"(\(Y/N/A/Esc\)\?)");

// Joins the files of a set in disk order, with every offset moved to the
// joined file and every disk number 0, after checking that each central
// record points at a local header on its disk.
constexpr const char* kJoinScript = R"(import struct, sys
parts = [open(p, 'rb').read() for p in sys.argv[2:]]
starts = [sum(len(p) for p in parts[:i]) for i in range(len(parts))]
data = bytearray(b''.join(parts))
end = data.rfind(b'PK\x05\x06')
disk, cdisk, ondisk, total, size, offset = struct.unpack_from('<HHHHII', data, end + 4)
assert disk == len(parts) - 1, disk
at = starts[cdisk] + offset
struct.pack_into('<HHHHII', data, end + 4, 0, 0, total, total, size, at)
for _ in range(total):
    assert data[at:at + 4] == b'PK\x01\x02'
    n, x, c, d = struct.unpack_from('<HHHH', data, at + 28)
    local = starts[d] + struct.unpack_from('<I', data, at + 42)[0]
    assert parts[d][local - starts[d]:local - starts[d] + 4] == b'PK\x03\x04', (d, local)
    struct.pack_into('<H', data, at + 34, 0)
    struct.pack_into('<I', data, at + 42, local)
    at += 46 + n + x + c
open(sys.argv[1], 'wb').write(data)
)";

// Each member's name and contents, in name order, and the CRC check's
// verdict; every disk number in the archive must be 0.
constexpr const char* kMembersScript = R"(import hashlib, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(z.testzip())
for i in sorted(z.infolist(), key=lambda i: i.filename):
    print(i.filename, hashlib.sha1(z.read(i)).hexdigest())
if len(sys.argv) > 2:
    data = open(sys.argv[1], 'rb').read()
    end = data.rfind(b'PK\x05\x06')
    assert struct.unpack_from('<HH', data, end + 4) == (0, 0)
    assert all(struct.unpack_from('<H', data, o + 34)[0] == 0 for o in range(len(data)) if data[o:o + 4] == b'PK\x01\x02')
)";

class SpanTest : public QarvoTest {
 protected:
  void SetUp() override {
    std::mt19937 random(16);
    std::string noise(150000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    for (int i = 1; i <= 20000; ++i) text += std::to_string(i) + "\n";
    dir.write("src/rand.bin", noise);
    dir.write("src/text.txt", text);
    dir.write("src/notes.txt", "a few words at the end\n");
    dir.write("join.py", kJoinScript);
    dir.write("members.py", kMembersScript);
  }

  // Three disks of 80 KB hold the source tree, about 190 KB as archived.
  bool mountDisks(int count = 3, const std::string& size = "80k") {
    disks.emplace(count, size);
    return disks->ready();
  }

  PtySession start(const std::vector<std::string>& args) {
    return runOnTerminal(args, {.env = {{"QARVO_DRIVES", disks->drives()}}});
  }
  RunResult runWithDrive(const std::vector<std::string>& args) {
    return run(args, {.env = {{"QARVO_DRIVES", disks->drives()}}});
  }

  // Answers every disk prompt by inserting the disk asked for (the last
  // disk, for the prompt that asks for that); returns the disks asked for,
  // 0 standing for the last.
  std::vector<int> feedDisks(PtySession& pty, int lastDisk) {
    std::vector<int> asked;
    while (std::optional<std::vector<std::string>> prompt = pty.nextMatch(kDiskPrompt)) {
      int disk = (*prompt)[2].empty() ? std::stoi((*prompt)[1]) : 0;
      asked.push_back(disk);
      disks->insert(disk == 0 ? lastDisk : disk);
      pty.send(" ");
    }
    return asked;
  }

  // The source tree on disks 1 to 3 as A:backup.zip.
  void writeSet() {
    disks->insert(1);
    PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
    EXPECT_THAT(feedDisks(pty, 3), ElementsAre(2, 3));
    ExitStatus status = pty.wait();
    ASSERT_EQ(status.exitCode, 0) << pty.output();
  }

  std::string part(int disk) const { return dir.read(disks->disk(disk) / "backup.zip"); }

  std::string members(const std::string& archive, bool diskZeroEverywhere = false) {
    std::vector<std::string> args = {"members.py", archive};
    if (diskZeroEverywhere) args.push_back("disk-zero");
    RunResult r = runProgram("python3", args, {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }

  std::optional<Disks> disks;
};

// The end record of an archive file: the last one in it.
ConstEndRecord endRecordOf(const std::string& file) {
  size_t at = file.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(at, std::string::npos);
  return ConstEndRecord(reinterpret_cast<const uint8_t*>(file.data() + (at == std::string::npos ? 0 : at)));
}

uint32_t firstWord(const std::string& file) {
  return file.size() < 4 ? 0 : load32(reinterpret_cast<const uint8_t*>(file.data()));
}

TEST_F(SpanTest, ThreeDiskWriteIsLabelledAndReadsBackDiskByDisk) {
  REQUIRE_PEER("python3");
  REQUIRE_PEER("unzip");
  ASSERT_TRUE(mountDisks());
  writeSet();
  EXPECT_EQ(disks->label(1), "QVBACK# 001");
  EXPECT_EQ(disks->label(2), "QVBACK# 002");
  EXPECT_EQ(disks->label(3), "QVBACK# 003");
  EXPECT_EQ(firstWord(part(1)), kSpanSignature);
  std::string last = part(3);
  ConstEndRecord end = endRecordOf(last);
  EXPECT_EQ(end.diskNumber(), 2);
  EXPECT_EQ(end.totalEntries(), 3);
  std::string central = part(end.centralDisk() + 1);
  ASSERT_LT(end.centralOffset() + 4u, central.size());
  EXPECT_EQ(load32(reinterpret_cast<const uint8_t*>(central.data() + end.centralOffset())), kCentralHeaderSignature);

  // Our extract, starting from the last disk: each member's disk is asked
  // for, and the next one where a member goes on.
  disks->insert(3);
  PtySession extract = start({"-extract", "A:backup", "out/"});
  std::vector<int> asked = feedDisks(extract, 3);
  EXPECT_EQ(extract.wait().exitCode, 0) << extract.output();
  EXPECT_THAT(asked, ElementsAre(1, 2, 3));
  for (const char* name : {"rand.bin", "text.txt", "notes.txt"})
    EXPECT_EQ(dir.read(std::string("out/") + name), dir.read(std::string("src/") + name)) << name;

  // Our test, starting from the first disk: the last one is asked for first.
  disks->insert(1);
  PtySession test = start({"-test", "A:backup"});
  EXPECT_THAT(feedDisks(test, 3), ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(test.wait().exitCode, 0) << test.output();

  // The three files joined, offsets moved, are the archive of the tree.
  for (int n = 1; n <= 3; ++n) dir.write("part" + std::to_string(n), part(n));
  ASSERT_EQ(runProgram("python3", {"join.py", "joined.zip", "part1", "part2", "part3"}, {.cwd = dir.path()}).exitCode,
            0);
  ASSERT_EQ(run({"-add", "-recurse", "plain", "src/*.*"}).exitCode, 0);
  EXPECT_EQ(members("joined.zip"), members("plain.zip"));
  EXPECT_THAT(members("joined.zip"), ::testing::StartsWith("None\n"));
  RunResult unzip = runProgram("unzip", {"-t", "joined.zip"}, {.cwd = dir.path()});
  EXPECT_EQ(unzip.exitCode, 0) << unzip;
}

// A spanned write that fits on its disk is an ordinary archive; the disk
// gets the first label of a set only when it had none.
TEST_F(SpanTest, WriteThatFitsOnOneDiskIsAPlainArchive) {
  REQUIRE_PEER("python3");
  REQUIRE_PEER("unzip");
  struct Case {
    std::string labelBefore;
    std::string labelAfter;
  } cases[] = {{"", "QVBACK# 001"}, {"HOLIDAY", "HOLIDAY"}};
  ASSERT_TRUE(mountDisks(2, "1m"));
  ASSERT_EQ(run({"-add", "-recurse", "plain", "src/*.*"}).exitCode, 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labelBefore);
    ++n;
    if (!c.labelBefore.empty()) disks->setLabel(n, c.labelBefore);
    disks->insert(n);
    RunResult r = runWithDrive({"-add", "-recurse", "A:backup", "src/*.*"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(disks->label(n), c.labelAfter);
    std::string archive = part(n);
    EXPECT_EQ(firstWord(archive), kSingleDiskMarker);
    dir.write("single.zip", archive);
    EXPECT_EQ(members("single.zip", true), members("plain.zip"));
    RunResult unzip = runProgram("unzip", {"-t", "single.zip"}, {.cwd = dir.path()});
    EXPECT_EQ(unzip.exitCode, 0) << unzip;
  }
}

// The disk just written, left in the drive, is refused; a disk of an older
// set is taken only when the user says so.
TEST_F(SpanTest, DiskJustWrittenIsRefusedAndAnOlderSetsDiskIsAskedAbout) {
  ASSERT_TRUE(mountDisks(2));
  disks->setLabel(2, "QVBACK# 002");
  dir.write(disks->disk(2) / "backup.zip", "an older set's second part");
  // File times are kept to two seconds: the older part must be older.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  dir.write("src/rand.bin", dir.read("src/rand.bin").substr(0, 100000));
  disks->insert(1);
  PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  pty.send(" ");
  ASSERT_TRUE(pty.nextMatch(kJustWritten));
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  disks->insert(2);
  pty.send(" ");
  ASSERT_TRUE(pty.nextMatch(kYesNoAll));
  pty.send("n");
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  pty.send(" ");
  ASSERT_TRUE(pty.nextMatch(kYesNoAll));
  pty.send("y");
  EXPECT_EQ(pty.wait().exitCode, 0) << pty.output();
  EXPECT_EQ(disks->label(2), "QVBACK# 002");
  EXPECT_EQ(endRecordOf(part(2)).diskNumber(), 1);

  PtySession test = start({"-test", "A:backup"});
  EXPECT_THAT(feedDisks(test, 2), ElementsAre(1, 2));
  EXPECT_EQ(test.wait().exitCode, 0) << test.output();
}

// "All" at the question about another set's disk takes it and every later
// disk of an older set without asking again.
TEST_F(SpanTest, AllAtTheLabelledDiskQuestionTakesLaterDisksWithoutAsking) {
  ASSERT_TRUE(mountDisks());
  for (int n : {2, 3}) {
    disks->setLabel(n, "QVBACK# 00" + std::to_string(n));
    dir.write(disks->disk(n) / "backup.zip", "an older set's part");
  }
  // File times are kept to two seconds: the older parts must be older.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  disks->insert(1);
  PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  disks->insert(2);
  pty.send(" ");
  ASSERT_TRUE(pty.nextMatch(kYesNoAll));
  pty.send("a");
  ASSERT_TRUE(pty.waitFor(diskPrompt(3)));
  disks->insert(3);
  pty.send(" ");
  EXPECT_EQ(pty.wait().exitCode, 0) << pty.output();
  const std::string output = pty.output();
  EXPECT_EQ(std::distance(std::sregex_iterator(output.begin(), output.end(), kYesNoAll), std::sregex_iterator()), 1)
      << output;
  EXPECT_EQ(endRecordOf(part(3)).diskNumber(), 2);

  PtySession test = start({"-test", "A:backup"});
  EXPECT_THAT(feedDisks(test, 3), ElementsAre(1, 2, 3));
  EXPECT_EQ(test.wait().exitCode, 0) << test.output();
}

// A next disk that cannot take its label (E7) or the archive's file (E14)
// ends the run; the full disk keeps its part as written.
TEST_F(SpanTest, NextDiskThatCannotBeWrittenEndsTheRun) {
  struct Case {
    std::string name;
    int exitCode;
    std::string message;
  } cases[] = {
      {"read-only", 7, "(E7) Can't create: QVBACK# 002"},
      {"file name taken by a folder", 14, "(E14) Can't create .ZIP file: A:backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mountDisks(2));
    if (c.exitCode == 7) {
      disks->makeReadOnly(2);
    } else {
      dir.makeDir(disks->disk(2) / "backup.zip");
    }
    disks->insert(1);
    PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
    ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
    disks->insert(2);
    pty.send(" ");
    EXPECT_EQ(pty.wait().exitCode, c.exitCode) << pty.output();
    EXPECT_THAT(pty.output(), HasSubstr(c.message));
    EXPECT_EQ(firstWord(part(1)), kSpanSignature);
    EXPECT_THAT(dir.list(), Not(::testing::Contains(::testing::StartsWith("QVZ"))));
    disks.reset();
  }
}

// A disk whose label names another disk of the set is not taken.
TEST_F(SpanTest, ReaderAsksAgainUntilTheLabelNamesTheDiskAskedFor) {
  ASSERT_TRUE(mountDisks());
  writeSet();
  disks->insert(3);
  PtySession pty = start({"-test", "A:backup"});
  ASSERT_TRUE(pty.waitFor(diskPrompt(1)));
  disks->insert(2);
  pty.send(" ");
  ASSERT_TRUE(pty.waitFor(diskPrompt(1)));
  disks->insert(1);
  pty.send(" ");
  EXPECT_THAT(feedDisks(pty, 3), ElementsAre(2, 3));
  EXPECT_EQ(pty.wait().exitCode, 0) << pty.output();
}

TEST_F(SpanTest, EscapeWhileWritingEndsWithE20AndLeavesNoPartOnTheDisk) {
  ASSERT_TRUE(mountDisks());
  disks->insert(1);
  PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  pty.send(keys::kEscape);
  EXPECT_EQ(pty.wait().exitCode, 20);
  EXPECT_THAT(pty.output(), HasSubstr("(E20) Aborted file compression"));
  EXPECT_FALSE(fs::exists(disks->disk(1) / "backup.zip"));
  EXPECT_THAT(dir.list(), Not(::testing::Contains(::testing::StartsWith("QVZ"))));
}

// Esc at the question about another set's disk stops the run quietly, and
// that disk stays as it was.
TEST_F(SpanTest, EscapeAtTheQuestionAboutALabelledDiskLeavesItAlone) {
  ASSERT_TRUE(mountDisks(2));
  disks->setLabel(2, "QVBACK# 005");
  dir.write(disks->disk(2) / "photos.zip", "another set");
  disks->insert(1);
  PtySession pty = start({"-add", "-recurse", "A:backup", "src/*.*"});
  ASSERT_TRUE(pty.waitFor(diskPrompt(2)));
  disks->insert(2);
  pty.send(" ");
  ASSERT_TRUE(pty.nextMatch(kYesNoAll));
  EXPECT_THAT(pty.output(), HasSubstr("QVBACK# 005"));
  pty.send(keys::kEscape);
  EXPECT_EQ(pty.wait().exitCode, 0);
  EXPECT_THAT(dir.list(disks->disk(2)), ElementsAre(".windows-label", "photos.zip"));
  EXPECT_EQ(disks->label(2), "QVBACK# 005");
}

TEST_F(SpanTest, EscapeAtADiskPromptWhileReadingEndsWithE19) {
  struct Case {
    int inserted;
    std::vector<std::string> args;
    std::string prompt;
  } cases[] = {
      {1, {"-test", "A:backup"}, kLastDiskPrompt},
      {3, {"-extract", "A:backup", "out/"}, diskPrompt(1)},
  };
  ASSERT_TRUE(mountDisks());
  writeSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    disks->insert(c.inserted);
    PtySession pty = start(c.args);
    ASSERT_TRUE(pty.waitFor(c.prompt));
    pty.send(keys::kEscape);
    EXPECT_EQ(pty.wait().exitCode, 19);
    EXPECT_THAT(pty.output(), HasSubstr("(E19) Aborted file extract"));
    EXPECT_FALSE(fs::exists(dir / "out/rand.bin"));
  }
}

// Nothing is asked (standard input is empty, so a question would end the
// run otherwise) and nothing changes, whichever end of the set is in the
// drive.
TEST_F(SpanTest, CommandsThatWriteRefuseASpannedSet) {
  ASSERT_TRUE(mountDisks());
  writeSet();
  std::string before[] = {part(1), part(2), part(3)};
  const std::vector<std::string> commands[] = {
      {"-add", "A:backup", "src/notes.txt"}, {"-delete", "A:backup", "notes.txt"}, {"-fix", "A:backup"}};
  for (int inserted : {1, 3}) {
    disks->insert(inserted);
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " with disk " + std::to_string(inserted));
      RunResult r = runWithDrive(args);
      EXPECT_EQ(r.exitCode, 21) << r;
      EXPECT_THAT(r.err, HasSubstr("(E21) Can't modify a spanned .ZIP file"));
    }
  }
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(part(n), before[n - 1]) << "disk " << n;
  EXPECT_THAT(dir.list(disks->disk(1)), ElementsAre(".windows-label", "backup.zip"));
}

// A self-extractor's first disk keeps the spanning signature in its stub's
// header, or far into the stubs that have no room there.
TEST_F(SpanTest, SelfExtractorsFirstDiskIsKnownByItsStub) {
  struct Case {
    std::optional<size_t> signatureAt;
    int exitCode;
  } cases[] = {{32, 21}, {87552, 21}, {std::nullopt, 152}};
  ASSERT_TRUE(mountDisks(1, "1m"));
  disks->insert(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signatureAt ? std::to_string(*c.signatureAt) : "none");
    std::string stub = "MZ" + std::string(90000, '\0');
    if (c.signatureAt) stub.replace(*c.signatureAt, 4, std::string("PK\x07\x08", 4));
    dir.write(disks->disk(1) / "setup.exe", stub);
    RunResult r = runWithDrive({"-add", "-nofix", "A:setup.exe", "src/notes.txt"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
  }
}

}  // namespace
}  // namespace qarvo::test

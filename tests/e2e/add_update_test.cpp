// The update commands end to end: what add, update, freshen, delete and the
// comment commands do to an existing archive, -move and incremental adds,
// preview, the archive date modes, and above all that a run which fails
// (a full disk, control-c) leaves the old archive exactly as it was and no
// temporary file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::time_t kOld = utcTime(2019, 3, 4, 5, 6, 8);
const std::time_t kNew = utcTime(2021, 7, 8, 9, 10, 12);

// One line per member: name, size, comment; then the archive comment.
constexpr const char* kDescribe = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print('%s %d [%s]' % (i.filename, i.file_size, i.comment.decode()))
    print('comment [%s]' % z.comment.decode())
)";

class AddUpdateTest : public QarvoTest {
 protected:
  void SetUp() override {
    dir.write("a.txt", "alpha\n", kOld);
    dir.write("b.txt", "bravo\n", kOld);
    dir.write("c.dat", "charlie\n", kOld);
    dir.write("describe.py", kDescribe);
  }

  std::string describe(const std::string& archive) {
    RunResult r = runProgram("python3", {"describe.py", archive}, {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }

  RunResult shell(const std::string& script) { return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path()}); }

  void makeArchive(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"-add", "old.zip"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r;
  }

  bool temporaryFileLeft() {
    for (const auto& name : dir.list())
      if (name.starts_with("QVZ")) return true;
    return false;
  }
};

TEST_F(AddUpdateTest, UpdateAndFreshenReplaceOnlyNewerFilesAndKeepTheRest) {
  makeArchive({"a.txt", "b.txt"});
  dir.write("b.txt", "bravo, changed\n", kNew);
  dir.write("d.txt", "delta\n", kNew);
  RunResult fresh = run({"-add=freshen", "old.zip", "*.*"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 []\nb.txt 15 []\ncomment []\n");

  RunResult nothing = run({"-add=freshen", "old.zip", "*.*"});
  EXPECT_EQ(nothing.exitCode, 8) << nothing;

  RunResult update = run({"-add=update", "old.zip", "*.txt"});
  EXPECT_EQ(update.exitCode, 0) << update;
  EXPECT_THAT(update.out, HasSubstr("d.txt")) << update;
  EXPECT_THAT(update.out, Not(HasSubstr("a.txt"))) << update;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 []\nb.txt 15 []\nd.txt 6 []\ncomment []\n");
  EXPECT_EQ(shell(std::string("unzip -tq old.zip && ") + kSevenZip + " t old.zip").exitCode, 0);
}

// A copied member keeps its local extra field (the NTFS times, which only
// the local header carries, and the Unix mode block that both headers
// carry) and its comment.
TEST_F(AddUpdateTest, CopiedMembersKeepTheirLocalExtraFieldAndComment) {
  makeArchive({"a.txt", "b.txt"});
  ASSERT_EQ(run({"-comment=all", "old.zip", "a.txt"}, {.input = "kept note\n\n"}).exitCode, 0);
  dir.write("b.txt", "bravo, changed\n", kNew);
  ASSERT_EQ(run({"-add", "old.zip", "b.txt"}).exitCode, 0);
  dir.write("extra.py",
            "import struct, zipfile\n"
            "z = zipfile.ZipFile('old.zip'); raw = open('old.zip', 'rb').read()\n"
            "for i in z.infolist():\n"
            "    local = struct.unpack('<H', raw[i.header_offset + 28:i.header_offset + 30])[0]\n"
            "    print(i.filename, local, len(i.extra), i.comment.decode())\n");
  RunResult r = runProgram("python3", {"extra.py"}, {.cwd = dir.path()});
  EXPECT_EQ(r.out, "a.txt 54 18 kept note\nb.txt 54 18 \n") << r;
}

// A file that cannot be read (a socket cannot be opened, not even by root)
// keeps its old member; a selected directory that is already a member is
// written again at the end.
TEST_F(AddUpdateTest, UnreadableFileKeepsItsOldMemberAndDirectoriesMoveToTheEnd) {
  dir.write("tree/data.txt", "old data\n", kOld);
  RunResult first = run({"-add", "-recurse", "-path", "old.zip", "*.*"});
  ASSERT_EQ(first.exitCode, 0) << first;
  std::filesystem::remove(dir / "tree/data.txt");
  ASSERT_EQ(runProgram("python3", {"-c", "import socket; socket.socket(socket.AF_UNIX).bind('tree/data.txt')"},
                       {.cwd = dir.path()})
                .exitCode,
            0);
  RunResult r = run({"-add", "-recurse", "-path", "old.zip", "*.*"});
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_THAT(r.err, HasSubstr("(W8) Warning! Could not open file ")) << r;
  EXPECT_THAT(r.err, HasSubstr("/tree/data.txt")) << r;
  std::string listed = describe("old.zip");
  EXPECT_THAT(listed, HasSubstr("tree/data.txt 9 []\n"));
  EXPECT_TRUE(listed.ends_with("tree/ 0 []\ncomment []\n")) << listed;

  // A new archive whose last file fails: nothing of it is left behind the
  // end record.
  RunResult fresh = run({"-add", "new.zip", "a.txt", "tree/data.txt"});
  EXPECT_EQ(fresh.exitCode, 1) << fresh;
  std::string bytes = dir.read("new.zip");
  ASSERT_GE(bytes.size(), 22u);
  EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");
}

TEST_F(AddUpdateTest, DeleteDropsTheSelectedMembersOnly) {
  makeArchive({"a.txt", "b.txt", "c.dat"});
  RunResult r = run({"-delete", "old.zip", "*.txt"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_THAT(r.out, HasSubstr("a.txt")) << r;
  EXPECT_EQ(describe("old.zip"), "c.dat 8 []\ncomment []\n");
  RunResult none = run({"-delete", "old.zip", "*.txt"});
  EXPECT_EQ(none.exitCode, 8) << none;
  EXPECT_EQ(describe("old.zip"), "c.dat 8 []\ncomment []\n");
}

TEST_F(AddUpdateTest, MemberCommentsAreSetKeptAndRemoved) {
  makeArchive({"a.txt", "b.txt"});
  RunResult set = run({"-comment=all", "old.zip"}, {.input = "first note\nsecond note\n"});
  EXPECT_EQ(set.exitCode, 0) << set;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 [first note]\nb.txt 6 [second note]\ncomment []\n");
  // A single blank removes a comment, Enter keeps it; 59 characters at most.
  RunResult edit = run({"-comment=all", "old.zip"}, {.input = " \n\n"});
  EXPECT_EQ(edit.exitCode, 0) << edit;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 []\nb.txt 6 [second note]\ncomment []\n");
  RunResult longer = run({"-comment=add", "old.zip", "a.txt"}, {.input = std::string(70, 'x') + "\n"});
  EXPECT_EQ(longer.exitCode, 0) << longer;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 [" + std::string(59, 'x') + "]\nb.txt 6 [second note]\ncomment []\n");
  // A delete offers the members it keeps.
  RunResult kept = run({"-delete", "-comment=unchanged", "old.zip", "b.txt"}, {.input = "after delete\n"});
  EXPECT_EQ(kept.exitCode, 0) << kept;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 [after delete]\ncomment []\n");
}

// A volume label is stored as an entry of its own (attribute 8, no time,
// version 11) and replaced, not repeated, by the next run.
TEST_F(AddUpdateTest, VolumeLabelIsStoredAsAnEntryOfItsOwn) {
  dir.write("drive/.windows-label", "BACKUP1\n");
  EnvChanges drives = {{"QARVO_DRIVES", "D=" + (dir / "drive").string()}};
  for (int i = 0; i < 2; ++i) {
    RunResult r = run({"-add", "-volume=d", "v.zip", "a.txt"}, {.env = drives});
    ASSERT_EQ(r.exitCode, 0) << r;
  }
  dir.write("label.py",
            "import zipfile\n"
            "for i in zipfile.ZipFile('v.zip').infolist():\n"
            "    print(i.filename, hex(i.external_attr), i.extract_version, i.date_time[0], i.file_size)\n");
  RunResult r = runProgram("python3", {"label.py"}, {.cwd = dir.path()});
  EXPECT_THAT(r.out, HasSubstr("BACKUP1 0x8 11 1980 0\n")) << r;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r;
  EXPECT_EQ(shell("unzip -tq v.zip").exitCode, 0);
}

TEST_F(AddUpdateTest, ArchiveCommentComesFromTextFileOrStandardInput) {
  makeArchive({"a.txt"});
  const std::string members = "a.txt 6 []\n";
  dir.write("empty.txt", "");
  dir.write("note.txt", "from a file\nsecond line");
  struct Case {
    std::vector<std::string> args;
    std::string input, comment;
    int exitCode;
  } cases[] = {
      {{"-header=typed on the line", "old.zip"}, "", "typed on the line", 0},
      {{"-header=@note.txt", "old.zip"}, "", "from a file\nsecond line", 0},
      {{"-header=@missing.txt", "old.zip"}, "", "from a file\nsecond line", 1},
      {{"-header", "old.zip"}, "line one\nline two\n\n", "line one\nline two", 0},
      {{"-header=@empty.txt", "old.zip"}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = run(c.args, {.input = c.input});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_EQ(describe("old.zip"), members + "comment [" + c.comment + "]\n");
  }
}

TEST_F(AddUpdateTest, TypedPasswordIsAskedTwiceUntilBothAgree) {
  RunResult r = run({"-password", "-add", "e.zip", "a.txt"}, {.input = "one\ntwo\nsecret\nsecret\n"});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(shell("unzip -tq -P secret e.zip").exitCode, 0);
  EXPECT_NE(shell("unzip -tq -P one e.zip").exitCode, 0);
}

TEST_F(AddUpdateTest, MoveDeletesSourcesOnlyAfterTheArchiveIsWritten) {
  dir.write("tree/top.txt", "top\n");
  dir.write("tree/sub/deep.txt", "deep\n");
  RunResult preview = run({"-preview", "-move", "-add", "-recurse", "-path", "../m.zip", "*.*"},
                          {.cwd = dir / "tree"});
  EXPECT_EQ(preview.exitCode, 0) << preview;
  EXPECT_FALSE(dir.exists("m.zip"));
  EXPECT_EQ(dir.list("tree"), (std::vector<std::string>{"sub/", "sub/deep.txt", "top.txt"}));

  RunResult r = run({"-move", "-add", "-recurse", "-path", "../m.zip", "*.*"}, {.cwd = dir / "tree"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.list("tree"), std::vector<std::string>{});
  // In the order the file system lists them.
  std::string listed = describe("m.zip");
  for (const char* line : {"sub/ 0 []\n", "sub/deep.txt 5 []\n", "top.txt 4 []\n"}) EXPECT_THAT(listed, HasSubstr(line));
}

TEST_F(AddUpdateTest, IncrementalAddsOnlyFilesChangedSinceTheLastOne) {
  RunResult first = run({"-add=incremental", "i.zip", "*.txt"});
  ASSERT_EQ(first.exitCode, 0) << first;
  RunResult again = run({"-add=incremental", "i.zip", "*.txt"});
  EXPECT_EQ(again.exitCode, 8) << again;
  dir.write("b.txt", "bravo, changed\n", kNew);
  RunResult changed = run({"-add=incremental", "i.zip", "*.txt"});
  EXPECT_EQ(changed.exitCode, 0) << changed;
  EXPECT_THAT(changed.out, HasSubstr("b.txt")) << changed;
  EXPECT_THAT(changed.out, Not(HasSubstr("a.txt"))) << changed;
  EXPECT_EQ(describe("i.zip"), "a.txt 6 []\nb.txt 15 []\ncomment []\n");
}

TEST_F(AddUpdateTest, PreviewChangesNothingOnDisk) {
  makeArchive({"a.txt"});
  std::string before = dir.read("old.zip");
  for (const char* archive : {"old.zip", "new.zip"}) {
    SCOPED_TRACE(archive);
    RunResult r = run({"-preview", "-add", archive, "*.*"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_THAT(r.out, HasSubstr("Preview only")) << r;
    EXPECT_FALSE(temporaryFileLeft());
  }
  EXPECT_TRUE(dir.read("old.zip") == before) << "the old archive changed";
  EXPECT_FALSE(dir.exists("new.zip"));
}

// A full disk (a file size limit stands in for one) and control-c (the
// program waits on a pipe when the signal comes) both end the run; the old
// archive stays as it was, a new one is not left half written, and no
// temporary file remains.
TEST_F(AddUpdateTest, AFailedUpdateLeavesTheOldArchiveUntouched) {
  makeArchive({"a.txt"});
  std::string before = dir.read("old.zip");
  dir.write("big.bin", randomBytes<std::string>(400000, 5));
  const std::string binary = QARVO_BINARY;
  const std::string interrupt =
      "mkfifo pipe; exec 3<>pipe; " + binary + " -add %s pipe & pid=$!; "
      "while ! ls QVZ*.TMP >/dev/null 2>&1 && ! test -e new.zip; do sleep 0.05; done; "
      "sleep 0.3; kill -INT $pid; wait $pid; status=$?; rm -f pipe; exit $status";
  struct Case {
    std::string script;
    int exitCode;
  } cases[] = {
      {"trap '' XFSZ; ulimit -f 100; exec " + binary + " -add %s big.bin", 11},
      {interrupt, 255},
  };
  for (const Case& c : cases) {
    for (const char* archive : {"old.zip", "new.zip"}) {
      SCOPED_TRACE(c.script + " on " + archive);
      std::string script = c.script;
      script.replace(script.find("%s"), 2, archive);
      RunResult r = shell(script);
      EXPECT_EQ(r.exitCode, c.exitCode) << r;
      EXPECT_TRUE(dir.read("old.zip") == before) << "the old archive changed";
      EXPECT_FALSE(dir.exists("new.zip"));
      EXPECT_FALSE(temporaryFileLeft());
    }
  }
}

TEST_F(AddUpdateTest, OutputThatCannotBeMadeWhereAskedForEndsOrMoves) {
  makeArchive({"a.txt"});
  RunResult noFolder = run({"-add", "nofolder/new.zip", "a.txt"});
  EXPECT_EQ(noFolder.exitCode, 14) << noFolder;
  EXPECT_THAT(noFolder.err, HasSubstr("(E14) Can't create .ZIP file: nofolder/new.zip")) << noFolder;
  RunResult fallback = run({"-temp=nofolder", "-add", "old.zip", "b.txt"});
  EXPECT_EQ(fallback.exitCode, 1) << fallback;
  EXPECT_THAT(fallback.err, HasSubstr("(W21) Warning! Temporary file created in current directory")) << fallback;
  EXPECT_EQ(describe("old.zip"), "a.txt 6 []\nb.txt 6 []\ncomment []\n");
  EXPECT_FALSE(temporaryFileLeft());
}

TEST_F(AddUpdateTest, ArchiveDateFollowsTheDateMode) {
  makeArchive({"a.txt"});
  dir.setMtime("old.zip", kOld + 1000);
  RunResult retain = run({"-zipdate=retain", "-add", "old.zip", "b.txt"});
  EXPECT_THAT(retain.out, HasSubstr(" .ZIP file date retained.")) << retain;
  EXPECT_EQ(dir.mtime("old.zip"), kOld + 1000);

  // A directory newer than every file does not date the archive.
  dir.write("d/f.txt", "f\n", kOld);
  dir.write("d/g.txt", "g\n", kNew);
  dir.setMtime("d", kNew + 3600);
  RunResult newest = run({"-zipdate=newest", "-add", "-recurse", "-path", "dated.zip", "d/*.*"});
  EXPECT_THAT(newest.out, HasSubstr(" .ZIP file set to newest file's date: 07/08/2021")) << newest;
  EXPECT_EQ(dir.mtime("dated.zip"), kNew);
  RunResult oldest = run({"-zipdate=oldest", "-add", "dated.zip", "d/g.txt"});
  EXPECT_THAT(oldest.out, HasSubstr(" .ZIP file set to oldest file's date: 03/04/2019")) << oldest;
  EXPECT_EQ(dir.mtime("dated.zip"), kOld);
}

// Members written by a streaming writer carry data descriptors; copied, they
// keep them, and the archive still passes every reader.
TEST_F(AddUpdateTest, MembersWithDataDescriptorsSurviveAnUpdate) {
  dir.write("stream.py",
            "import zipfile\n"
            "class W:\n"
            "  def __init__(s, f): s.f = f; s.n = 0\n"
            "  def write(s, b): s.n += len(b); return s.f.write(b)\n"
            "  def tell(s): return s.n\n"
            "  def flush(s): s.f.flush()\n"
            "  def seekable(s): return False\n"
            "with open('old.zip', 'wb') as f:\n"
            "  with zipfile.ZipFile(W(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('m1.txt', 'one ' * 50); z.writestr('m2.txt', 'two ' * 50)\n");
  ASSERT_EQ(runProgram("python3", {"stream.py"}, {.cwd = dir.path()}).exitCode, 0);
  RunResult r = run({"-add", "old.zip", "a.txt"});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(describe("old.zip"), "m1.txt 200 []\nm2.txt 200 []\na.txt 6 []\ncomment []\n");
  EXPECT_EQ(shell("unzip -tq old.zip").exitCode, 0);
  EXPECT_EQ(shell(std::string(kSevenZip) + " t old.zip").exitCode, 0);
  EXPECT_EQ(run({"-test", "old.zip"}).exitCode, 0);
}

// Bytes in front of the first member (a self-extractor's program) stay in
// front of it.
TEST_F(AddUpdateTest, LeadingBytesOfAnArchiveSurviveAnUpdate) {
  const std::string stub = "MZ stub program bytes\n";
  dir.write("stub.py",
            "import zipfile\n"
            "with open('old.zip', 'wb') as f:\n"
            "  f.write(b'" + std::string("MZ stub program bytes\\n") + "')\n"
            "  with zipfile.ZipFile(f, 'w') as z: z.writestr('m.txt', 'member')\n");
  ASSERT_EQ(runProgram("python3", {"stub.py"}, {.cwd = dir.path()}).exitCode, 0);
  RunResult r = run({"-add", "old.zip", "a.txt"});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("old.zip").substr(0, stub.size()), stub);
  EXPECT_EQ(describe("old.zip"), "m.txt 6 []\na.txt 6 []\ncomment []\n");
  EXPECT_EQ(shell("unzip -tq old.zip").exitCode, 0);
}

// An empty file cannot shrink (its DCL stream alone is 4 bytes), so it is
// stored; the text member is DCL-imploded and tests clean.
TEST_F(AddUpdateTest, DclImplodeWritesMethod10AndStoresWhatItCannotShrink) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "a line that comes back " + std::to_string(i % 7) + "\n";
  dir.write("t.txt", text);
  dir.write("empty.txt", "");
  RunResult r = run({"-dclimplode=binary,2048", "-add", "x.zip", "t.txt", "empty.txt"});
  EXPECT_EQ(r.exitCode, 0) << r;
  RunResult view = run({"-view=details", "x.zip"});
  EXPECT_THAT(view.out, HasSubstr("Imp-DCL")) << view;
  EXPECT_THAT(view.out, HasSubstr("Stored")) << view;
  RunResult test = run({"-test", "x.zip"});
  EXPECT_EQ(test.exitCode, 0) << test;
}

}  // namespace
}  // namespace qarvo::test

// An archive is never damaged and never left half written under its name:
// signals of every kind end the run with the old archive as it was and no
// new one, a new archive appears only when it is complete, and an archive
// reached through a symbolic link is updated where the link leads. Peers
// test what is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

class ArchiveSafetyTest : public QarvoTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"unzip", kSevenZip, "python3"}) REQUIRE_PEER(tool);
    dir.write("a.txt", "alpha\n");
    dir.write("b.txt", "bravo\n");
  }

  RunResult shell(const std::string& script) { return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path()}); }

  // Both peers test the archive clean.
  void expectPeersAccept(const std::string& archive) {
    RunResult r = shell("unzip -tq '" + archive + "' && 7zz t '" + archive + "' >/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r;
  }

  // Member names, one a line, as Python's zipfile reads them.
  std::string members(const std::string& archive) {
    RunResult r = runProgram(
        "python3", {"-c", "import sys, zipfile; print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))", archive},
        {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }

  bool temporaryFileLeft(const fs::path& folder = {}) {
    for (const auto& name : dir.list(folder))
      if (name.find("QVZ") != std::string::npos) return true;
    return false;
  }

  // Runs "-add archive pipe" in the background, where pipe is a FIFO that
  // never ends, so the program is still writing the archive when the shell
  // script `then` runs ($pid is the program; fd 3 keeps the FIFO open). The
  // exit status of the script is the program's.
  RunResult addBlocked(const std::string& archive, const std::string& then) {
    return shell("mkfifo pipe; exec 3<>pipe; " + std::string(QARVO_BINARY) + " -add " + archive +
                 " a.txt pipe & pid=$!; "
                 "while ! ls QVZ*.TMP >/dev/null 2>&1 && ! test -e new.zip; do sleep 0.05; done; sleep 0.3; " +
                 then + "; wait $pid; status=$?; rm -f pipe; exit $status");
  }
};

// A closed terminal (SIGHUP), a reader that went away (SIGPIPE) and a plain
// kill (SIGTERM) take the path of control-c.
TEST_F(ArchiveSafetyTest, SignalsEndTheRunWithoutDamage) {
  ASSERT_EQ(run({"-add", "old.zip", "a.txt"}).exitCode, 0);
  std::string before = dir.read("old.zip");
  for (const char* signal : {"HUP", "PIPE", "TERM"}) {
    for (const char* archive : {"old.zip", "new.zip"}) {
      SCOPED_TRACE(std::string(signal) + " on " + archive);
      RunResult r = addBlocked(archive, std::string("kill -") + signal + " $pid");
      EXPECT_EQ(r.exitCode, 255) << r;
      EXPECT_THAT(r.err, HasSubstr("(E255)")) << r;
      EXPECT_TRUE(dir.read("old.zip") == before) << "the old archive changed";
      EXPECT_FALSE(dir.exists("new.zip"));
      EXPECT_FALSE(temporaryFileLeft());
    }
  }
  expectPeersAccept("old.zip");
}

// "qarvo25 -add new.zip ... | head": the reader of the listing stops while
// the archive is being written (the program waits for the comment of its
// first member meanwhile); the next line written finds no reader.
TEST_F(ArchiveSafetyTest, AReaderThatStopsReadingEndsTheRunWithoutDamage) {
  RunResult r = shell("mkfifo in out; cat out > listing & reader=$!; " + std::string(QARVO_BINARY) +
                      " -add -comment=add new.zip a.txt b.txt < in > out & pid=$!; exec 4>in; "
                      "while ! ls QVZ*.TMP >/dev/null 2>&1 && ! test -e new.zip; do sleep 0.05; done; sleep 0.3; "
                      "kill $reader; wait $reader; printf 'a comment\\n' >&4; exec 4>&-; "
                      "wait $pid; status=$?; rm -f in out; exit $status");
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_FALSE(dir.exists("new.zip"));
  EXPECT_FALSE(temporaryFileLeft());
}

// Nothing can catch SIGKILL; the new archive is still never seen under its
// name before it is complete (the temporary file is what stays behind).
TEST_F(ArchiveSafetyTest, ANewArchiveAppearsOnlyWhenComplete) {
  RunResult killed = addBlocked("new.zip", "kill -KILL $pid");
  EXPECT_EQ(killed.exitCode, 128 + 9) << killed;
  EXPECT_FALSE(dir.exists("new.zip"));

  RunResult made = run({"-add", "new.zip", "a.txt", "b.txt"});
  ASSERT_EQ(made.exitCode, 0) << made;
  EXPECT_EQ(members("new.zip"), "a.txt b.txt\n");
  expectPeersAccept("new.zip");
}

// Offsets and sizes are 32 bits: an archive that would pass 4 GB is refused
// before it does, and nothing of it is left. The second file is sparse and
// just under 4 GB; the run stops at its header, and a file size limit keeps
// a run that does not from filling the disk.
TEST_F(ArchiveSafetyTest, AnArchiveThatWouldPass4GBIsRefusedBeforeItIsWritten) {
  ASSERT_EQ(run({"-add", "old.zip", "a.txt"}).exitCode, 0);
  std::string before = dir.read("old.zip");
  dir.write("s1", randomBytes<std::string>(1024, 1));
  dir.write("s2", "");
  fs::resize_file(dir / "s2", 0xFFFFFFFFu);
  for (const std::string archive : {"old.zip", "big.zip"}) {
    RunResult r = shell("trap '' XFSZ; ulimit -f 1000; exec " + std::string(QARVO_BINARY) + " -add -store " +
                        archive + " s1 s2");
    EXPECT_EQ(r.exitCode, 11) << r;
    EXPECT_THAT(r.err, HasSubstr("(E11) Disk full, file: " + archive + " - a ZIP archive cannot pass 4 GB")) << r;
    EXPECT_FALSE(temporaryFileLeft());
  }
  EXPECT_TRUE(dir.read("old.zip") == before) << "the old archive changed";
  EXPECT_FALSE(dir.exists("big.zip"));
  expectPeersAccept("old.zip");
}

// The link stays a link; the file it leads to (relative to the link's own
// folder) is the archive, updated or made.
TEST_F(ArchiveSafetyTest, AnArchiveGivenAsASymbolicLinkIsUpdatedWhereItLeads) {
  dir.makeDir("real");
  dir.makeDir("links");
  ASSERT_EQ(run({"-add", "real/arch.zip", "a.txt"}).exitCode, 0);
  struct Case {
    std::string link, leadsTo, archive, members;
  } cases[] = {
      {"link.zip", "real/arch.zip", "real/arch.zip", "a.txt b.txt\n"},
      {"links/up.zip", "../real/arch.zip", "real/arch.zip", "a.txt b.txt\n"},
      {"fresh.zip", "real/fresh.zip", "real/fresh.zip", "b.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.leadsTo, dir / c.link);
    RunResult r = run({"-add", c.link, "b.txt"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(fs::read_symlink(dir / c.link), c.leadsTo);
    EXPECT_EQ(members(c.archive), c.members);
    expectPeersAccept(c.archive);
    EXPECT_FALSE(temporaryFileLeft());
  }
  // Reached by its real name in a scan, the archive is still itself.
  RunResult again = run({"-add", "link.zip", "real/*.*"});
  ASSERT_EQ(again.exitCode, 0) << again;
  EXPECT_EQ(members("real/arch.zip"), "a.txt b.txt fresh.zip\n");
}

}  // namespace
}  // namespace qarvo::test

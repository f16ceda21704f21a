// The scan on real directory trees: which entries pass the tests, the names
// they are stored under, the walk order, links, and the record limits.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "scan_fixture.h"

namespace qarvo::test {
namespace {

using Names = std::vector<std::string>;

// skipAttributes is a bit mask: an entry is left out when it has one of the bits. A name with a
// leading dot counts as hidden, and a file without write permission as read-only. The value 6
// lacks the read-only bit, so ro.txt stays; 1 is that bit alone, so the hidden file stays.
TEST_F(ScanTest, AttributesDecideWhatIsSkipped) {
  touch("plain.txt");
  touch(".hidden.txt");
  touch("ro.txt");
  ASSERT_EQ(chmod("ro.txt", 0444), 0);
  struct Case {
    int skip;
    Names expected;
  } cases[] = {
      {6, {"plain.txt", "ro.txt"}},
      {1, {".hidden.txt", "plain.txt"}},
      {0, {".hidden.txt", "plain.txt", "ro.txt"}},
  };
  for (const Case& c : cases) {
    jobOptions.skipAttributes = c.skip;
    EXPECT_EQ(scan({"*.*"}), c.expected) << "skip " << c.skip;
  }

  jobOptions.skipAttributes = 0;
  scan({"ro.txt"});
  // Only the low three bits are compared, so other attributes of the file, such as the archive
  // bit, do not matter.
  EXPECT_EQ(record("ro.txt")->attributes & 7u, kAttrReadOnly);
  // ~1 clears bit 0 in the attributes that are recorded. The file on disk keeps its mode.
  jobOptions.attributeMask = ~1;
  scan({"ro.txt"});
  EXPECT_EQ(record("ro.txt")->attributes & 7u, 0u) << "the mask clears the read-only bit";
}

TEST_F(ScanTest, AfterAndBeforeDates) {
  // DOS times count in steps of two seconds, so 23:59:58 is the last moment of the day before that
  // can be expressed.
  touch("prev.txt", 0, utcTime(1997, 12, 31, 23, 59, 58));
  touch("d0000.txt", 0, utcTime(1998, 1, 1, 0, 0, 0));
  touch("d0001.txt", 0, utcTime(1998, 1, 1, 0, 1, 0));
  touch("next.txt", 0, utcTime(1998, 1, 2, 0, 0, 0));
  // Midnight at the start of January 1 serves as both limits, and both include that very moment:
  // d0000.txt passes each filter, while d0001.txt, one minute later, already fails the "before"
  // test.
  uint32_t day = pack(1998, 1, 1, 0, 0, 0);
  struct Case {
    int filter;
    Names expected;
  } cases[] = {
      {1, {"d0000.txt", "d0001.txt", "next.txt"}},
      {2, {"d0000.txt", "prev.txt"}},
      {3, {"d0000.txt"}},
  };
  for (const Case& c : cases) {
    jobOptions.dateFilter = c.filter;
    // Both dates are set for each case; the filter value alone decides which of them counts.
    jobOptions.afterDate = jobOptions.beforeDate = day;
    EXPECT_EQ(scan({"*.txt"}), c.expected) << "filter " << c.filter;
  }
}

// Scans a fixed tree with recursion on and path mode 4, which stores names relative to the
// directory of the pattern. The tree has a hidden directory, a "tmp" on two levels, and names
// whose byte order differs from the walk order, such as z.txt before m/x.txt.
class TreeScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    for (const char* name : {"a.txt", "z.txt", "sub/b.txt", "sub/deeper/c.txt", "sub/tmp/t.txt",
                             ".git/d.txt", "tmp/e.txt", "m/x.txt"})
      touch(name);
    jobOptions.recurse = 1;
    jobOptions.pathMode = 4;
  }
};

TEST_F(TreeScanTest, RecursionIsDepthFirstAfterTheFilesOfEachDirectory) {
  // z.txt comes before m/x.txt because a directory's own files precede its subdirectories. The
  // exclusion "tmp" removes both tmp and sub/tmp, and .git is missing because the default options
  // skip hidden entries.
  EXPECT_EQ(scan({"*.txt"}, {}, {"tmp"}),
            (Names{"a.txt", "z.txt", "m/x.txt", "sub/b.txt", "sub/deeper/c.txt"}));
  EXPECT_EQ(scan({"sub/"}), (Names{"b.txt", "deeper/", "tmp/", "deeper/c.txt", "tmp/t.txt"}))
      << "a folder named by itself means its tree";
  jobOptions.recurse = 0;
  EXPECT_EQ(scan({"*.txt"}), (Names{"a.txt", "z.txt"}));
}

TEST_F(TreeScanTest, DirectoriesAreRecordedOnlyWithAPathMode) {
  // The records "m/" and "sub/" are sorted among the files of their parent, and their contents
  // follow after z.txt.
  EXPECT_EQ(scan({"*"}, {}, {"tmp", "deeper"}),
            (Names{"a.txt", "m/", "sub/", "z.txt", "m/x.txt", "sub/b.txt"}));
  // Mode 0 drops the directory records and the directory part of the names, but the walk still
  // descends, so x.txt and b.txt are found.
  jobOptions.pathMode = 0;
  EXPECT_EQ(scan({"*"}, {}, {"tmp", "deeper"}), (Names{"a.txt", "z.txt", "x.txt", "b.txt"}));
}

// A hidden directory comes with its files exactly when hidden files are
// selected.
TEST_F(TreeScanTest, HiddenDirectoriesAreEnteredWithHiddenFiles) {
  // The exclusions leave .git as the only subdirectory, so the two results differ by that
  // directory and its file alone.
  jobOptions.skipAttributes = 0;
  EXPECT_EQ(scan({"*"}, {}, {"tmp", "sub", "m"}), (Names{".git/", "a.txt", "z.txt", ".git/d.txt"}));
  jobOptions.skipAttributes = kAttrHidden;
  EXPECT_EQ(scan({"*"}, {}, {"tmp", "sub", "m"}), (Names{"a.txt", "z.txt"}));
}

TEST_F(TreeScanTest, ExclusionsWithAndWithoutDirectoryParts) {
  // An exclusion without a directory part applies at each level, so "tmp" removes two trees. One
  // with a directory part must match from the top: "sub/deeper" removes that tree, but
  // "deeper/c.txt" removes nothing.
  struct Case {
    Names excludes;
    Names expected;
  } cases[] = {
      {{"b.txt"}, {"a.txt", "z.txt", "m/x.txt", "sub/deeper/c.txt", "sub/tmp/t.txt", "tmp/e.txt"}},
      {{"sub/b.txt"}, {"a.txt", "z.txt", "m/x.txt", "sub/deeper/c.txt", "sub/tmp/t.txt", "tmp/e.txt"}},
      // Matched against the whole path from the include pattern's directory.
      {{"deeper/c.txt"},
       {"a.txt", "z.txt", "m/x.txt", "sub/b.txt", "sub/deeper/c.txt", "sub/tmp/t.txt", "tmp/e.txt"}},
      {{"sub"}, {"a.txt", "z.txt", "m/x.txt", "tmp/e.txt"}},
      // A name without wild cards is the name itself, letter case and all.
      {{"SUB"}, {"a.txt", "z.txt", "m/x.txt", "sub/b.txt", "sub/deeper/c.txt", "sub/tmp/t.txt", "tmp/e.txt"}},
      {{"sub/deeper", "tmp"}, {"a.txt", "z.txt", "m/x.txt", "sub/b.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan({"*.txt"}, {}, c.excludes), c.expected) << c.excludes[0];
}

TEST_F(ScanTest, AFileMatchedTwiceIsTakenOnce) {
  touch("a.txt");
  touch("b.txt");
  // a.txt fits both patterns and keeps the place where it was first found.
  EXPECT_EQ(scan({"*.txt", "a.*"}), (Names{"a.txt", "b.txt"}));
  EXPECT_EQ(scan({"a.txt", "*.txt"}), (Names{"a.txt", "b.txt"})) << "also when it is the first found";

  // Two different files, as their sizes show, but without directories both would be stored as
  // x.txt. The first one found wins, and the path shows which that was.
  touch("d1/x.txt", 1);
  touch("d2/x.txt", 2);
  EXPECT_EQ(scan({"d1/x.txt", "d2/x.txt"}), Names{"x.txt"}) << "one stored name, one record";
  EXPECT_EQ(list->found()->path, "d1/x.txt");
}

// ... but a file whose name differs from the archive's only in letter case
// is another file.
TEST_F(ScanTest, TheArchiveNeverAddsItself) {
  touch("save.zip");
  touch("a.txt");
  ScanContext context;
  context.archiveName = "save.zip";
  context.archiveFullPath = cwd() + "/save.zip";
  EXPECT_EQ(scan({"*.*"}, context), Names{"a.txt"});
  std::string self = std::filesystem::path(cwd()).filename().string();
  // The archive is recognized by its full path, so reaching it through the parent directory or
  // through "./" does not bring it in.
  EXPECT_EQ(scan({"../" + self + "/*.zip", "./*.*"}, context), Names{"a.txt"});
  // The full path is compared with letter case, so save.zip is now an ordinary file and is taken.
  context.archiveFullPath = cwd() + "/SAVE.ZIP";
  EXPECT_EQ(scan({"*.*"}, context), (Names{"a.txt", "save.zip"}));
}

TEST_F(ScanTest, StoredNamesByPathMode) {
  touch("sub/x.txt");
  touch("sub/deep/y.txt");
  touch(".profile");
  std::string here = cwd();
  std::string self = std::filesystem::path(here).filename().string();
  // The case with this directory expects the name with its full path: a bare prefix comparison
  // with the working directory would wrongly cut it down to "2/q.txt".
  std::filesystem::create_directory(here + "2");   // shares the working directory's prefix
  dir.write(here + "2/q.txt", "");
  // Otherwise .profile would be skipped as hidden before its stored name could be seen.
  jobOptions.skipAttributes = 0;
  // Mode 0 stores the bare name, 1 the path from the working directory with ".." resolved, 2 the
  // path as typed without a leading "./" or "../", 3 the path from the root without its first
  // slash, and 4 the path from the pattern's directory.
  struct Case {
    int mode;
    std::string spec;
    int recurse;
    Names expected;
  } cases[] = {
      {0, "sub/x.txt", 0, {"x.txt"}},
      {1, "sub/x.txt", 0, {"sub/x.txt"}},
      {1, "./sub/../sub/x.txt", 0, {"sub/x.txt"}},
      {1, here + "2/q.txt", 0, {here.substr(1) + "2/q.txt"}},
      {2, "./sub/x.txt", 0, {"sub/x.txt"}},
      {2, "../" + self + "/sub/x.txt", 0, {self + "/sub/x.txt"}},
      {2, ".profile", 0, {".profile"}},
      {3, "sub/x.txt", 0, {here.substr(1) + "/sub/x.txt"}},
      {4, "sub/*.txt", 1, {"x.txt", "deep/y.txt"}},
      {4, "sub/*", 1, {"deep/", "x.txt", "deep/y.txt"}},
  };
  for (const Case& c : cases) {
    jobOptions.pathMode = c.mode;
    jobOptions.recurse = c.recurse;
    EXPECT_EQ(scan({c.spec}), c.expected) << "mode " << c.mode << " " << c.spec;
  }

  jobOptions.recurse = 0;
  for (int mode : {1, 3}) {
    jobOptions.pathMode = mode;
    scan({"sub/x.txt"});
    EXPECT_EQ(list->found()->path, here + "/sub/x.txt") << "modes current and root keep the full path";
  }
}

TEST_F(ScanTest, IncrementalTakesFilesWithTheArchiveBit) {
  touch("a.txt");
  touch("b.txt");
  uint32_t attributes = 0;
  ASSERT_EQ(getAttributes("b.txt", &attributes), 0);
  // Attributes are kept in user extended attributes, which some file systems lack; the test is
  // skipped there. b.txt now has its archive bit cleared, while a.txt was never touched.
  if (setAttributes("b.txt", attributes & ~kAttrArchive) != 0) GTEST_SKIP() << "no user xattrs here";
  jobOptions.command = Command::Incremental;
  EXPECT_EQ(scan({"*.txt"}), Names{"a.txt"});
  touch("b.txt", 3);   // changed since it was archived
  EXPECT_EQ(scan({"*.txt"}), (Names{"a.txt", "b.txt"}));
}

TEST_F(ScanTest, UpdateAndFreshenCompareWithTheMembers) {
  std::time_t t = utcTime(2000, 1, 1, 12, 0, 0);
  touch("fresh.txt", 0, t);
  // Two seconds is the smallest difference a DOS time can show. In the same way dosT + 1 below
  // makes the member old.txt one step newer than its file.
  touch("newer.txt", 0, t + 2);
  touch("old.txt", 0, t);
  touch("same.txt", 0, t);
  uint32_t dosT = pack(2000, 1, 1, 12, 0, 0);
  std::map<std::string, DosDateTime> members = {
      {"old.txt", dosT + 1}, {"same.txt", dosT}, {"newer.txt", dosT}};
  ScanContext context;
  context.archiveIsNew = false;
  context.memberCount = 3;
  // An empty optional tells the scan that the name is not a member, which is what makes fresh.txt
  // a new file.
  context.findMember = [&](const std::string& name) -> std::optional<DosDateTime> {
    auto member = members.find(name);
    if (member == members.end()) return std::nullopt;
    return member->second;
  };
  // Add takes each file whatever its date, update takes new files and those newer than their
  // member, and freshen only the latter. Equal times do not count as newer, so same.txt is left
  // out. newCount covers files that are not members yet, here fresh.txt at most.
  struct Case {
    Command command;
    Names expected;
    uint32_t newCount;
  } cases[] = {
      {Command::Add, {"fresh.txt", "newer.txt", "old.txt", "same.txt"}, 1},
      {Command::Update, {"fresh.txt", "newer.txt"}, 1},
      {Command::Freshen, {"newer.txt"}, 0},
  };
  for (const Case& c : cases) {
    jobOptions.command = c.command;
    EXPECT_EQ(scan({"*.txt"}, context), c.expected) << "command " << static_cast<int>(c.command);
    EXPECT_EQ(list->newCount(), c.newCount) << "command " << static_cast<int>(c.command);
  }
}

TEST_F(ScanTest, MembersAndNewFilesStayBelowTheLimit) {
  touch("a");
  touch("b");
  touch("c");
  // Members plus new files may reach 65535, or 16383 with compat204, or 511 with sfxType 1. From
  // 65533 members two more fit and the third file stops the scan. Freshen adds no new names and
  // incremental does not count members, so both take all three files.
  struct Case {
    Command command;
    int compat204;
    int sfxType;
    uint32_t members;
    size_t found;   // records made before the limit stopped the scan
  } cases[] = {
      {Command::Add, 0, 3, 65533, 2},     {Command::Add, 0, 3, 65534, 1},
      {Command::Update, 1, 3, 16382, 1},  {Command::Add, 0, 1, 511, 0},
      {Command::Freshen, 0, 3, 65535, 3}, {Command::Incremental, 1, 3, 16383, 3},
  };
  for (const Case& c : cases) {
    jobOptions.command = c.command;
    jobOptions.compat204 = c.compat204;
    jobOptions.sfxType = c.sfxType;
    ScanContext context;
    context.archiveName = "save.zip";
    context.memberCount = c.members;
    // Time 0 is older than any of the files, so each one passes as newer than its member.
    if (c.command == Command::Freshen)   // freshen takes members only: each one older than its file
      context.findMember = [](const std::string&) { return std::optional<DosDateTime>(0); };
    int reports = 0;
    // With this callback set, the scan reports and returns instead of ending the process, so the
    // records made so far can be counted.
    context.tooManyFiles = [&](const std::string& name) {
      EXPECT_EQ(name, "save.zip");
      ++reports;
    };
    EXPECT_EQ(scan({"*"}, context).size(), c.found) << static_cast<int>(c.command) << " " << c.members;
    // Finding all three files means the limit was never met; otherwise there is exactly one
    // report.
    EXPECT_EQ(reports, c.found == 3 ? 0 : 1);
  }
}

TEST_F(ScanTest, TooManyFilesEndsTheRunWithInternalError155) {
  touch("a");
  touch("b");
  ScanContext context;
  context.archiveName = "save.zip";
  context.memberCount = 65535;
  // No callback is set, so the first file over the limit ends the process. The death test runs the
  // scan in a child process and matches its error output.
  EXPECT_EXIT(scan({"*"}, context), ::testing::ExitedWithCode(155),
              "\\(Z155\\) Too many files in  save\\.zip");
}

// Without members to count (incremental), the record count itself is the
// limit: 16384 records, and the next file ends the run.
TEST_F(ScanTest, Compat204StopsAtTheRecord16385) {
  for (int i = 0; i < 16385; ++i) std::ofstream(std::to_string(i));
  jobOptions.command = Command::Incremental;
  jobOptions.compat204 = 1;
  ScanContext context;
  uint32_t foundWhenStopped = 0;
  // The count is read at the moment of the report. If the callback never ran, the value would stay
  // 0 and the test would fail.
  context.tooManyFiles = [&](const std::string&) { foundWhenStopped = list->foundCount(); };
  scan({"*"}, context);
  EXPECT_EQ(foundWhenStopped, 16384u);
}

TEST_F(ScanTest, LinksAreFollowedButNoDirectoryIsEnteredTwice) {
  touch("a.txt", 5);
  touch("sub/b.txt");
  touch("outside/e.txt");
  ASSERT_EQ(symlink("..", "sub/up"), 0);
  // "up" leads back to the root of the walk and "self" to sub itself; following either without a
  // check would never end.
  ASSERT_EQ(symlink(".", "sub/self"), 0);
  ASSERT_EQ(symlink("../a.txt", "sub/file-link.txt"), 0);
  ASSERT_EQ(symlink("outside", "l1"), 0);
  ASSERT_EQ(symlink("outside", "l2"), 0);
  jobOptions.recurse = 1;
  jobOptions.pathMode = 4;
  // outside, l1 and l2 are one directory. l1 comes first in byte order, so e.txt is stored under
  // l1 and the other two are not entered again.
  EXPECT_EQ(scan({"*.txt"}), (Names{"a.txt", "l1/e.txt", "sub/b.txt", "sub/file-link.txt"}));
  EXPECT_EQ(record("sub/file-link.txt")->size, 5u) << "a link to a file is read through";
}

TEST_F(ScanTest, VolumeLabelRecord) {
  std::ofstream(".windows-label") << "BACKUP 7\n";
  setenv("QARVO_DRIVES", ("Q=" + cwd()).c_str(), 1);
  FileSpecList labels;
  std::unique_ptr<FileRecord> label = labels.addVolumeLabel("Q:/", 65536);
  // Done before the first assertion, which may leave the test early and would otherwise pass the
  // variable on to later tests.
  unsetenv("QARVO_DRIVES");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->archiveName, "BACKUP 7");
  EXPECT_EQ(label->attributes, kAttrVolume);
  EXPECT_EQ(labels.foundCount(), 1u);
  // The caller owns the label's record. It still counts in foundCount, though a walk of the list
  // does not meet it.
  EXPECT_EQ(labels.found(), nullptr) << "the label is not in the found list";
}

}  // namespace
}  // namespace qarvo::test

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
  // The members of an archive as Python's zipfile reads them, one a line:
  // the name, or with contents the name, "=" and the bytes.
  std::string members(const std::string& archive, bool contents = false) {
    RunResult r = runProgram("python3",
                             {"-c",
                              "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "for n in z.namelist(): print(n + ('=' + z.read(n).decode() if sys.argv[2] == '1' else ''))",
                              archive, contents ? "1" : "0"},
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

// Names that differ only in letter case are different files and different
// members; only wild cards match without regard to case.
TEST_F(NamesOnLinuxTest, NamesDifferingInLetterCaseAreDifferentFilesAndMembers) {
  const std::time_t old = utcTime(2020, 1, 1), later = utcTime(2021, 1, 1);
  dir.write("f/readme.txt", "lower", old);
  dir.write("f/README.TXT", "upper", old);
  dir.write("f/ReadMe.txt", "mixed", old);
  dir.write("f/A.ZIP", "not the archive", old);
  RunOptions inF{.cwd = dir / "f"};
  RunResult add = run({"-add", "a.zip", "*.*"}, inF);
  ASSERT_EQ(add.exitCode, 0) << add;
  EXPECT_EQ(members("f/a.zip", true), "A.ZIP=not the archive\nREADME.TXT=upper\nReadMe.txt=mixed\nreadme.txt=lower\n");

  dir.write("f/ReadMe.txt", "mixed, changed", later);
  RunResult fresh = run({"-add=freshen", "a.zip", "ReadMe.txt"}, inF);
  ASSERT_EQ(fresh.exitCode, 0) << fresh;
  RunResult del = run({"-delete", "a.zip", "readme.txt"}, inF);
  ASSERT_EQ(del.exitCode, 0) << del;
  EXPECT_EQ(members("f/a.zip", true), "A.ZIP=not the archive\nREADME.TXT=upper\nReadMe.txt=mixed, changed\n");

  dir.makeDir("one");
  dir.makeDir("wild");
  RunResult one = run({"-extract", "f/a.zip", "one/", "README.TXT"});
  ASSERT_EQ(one.exitCode, 0) << one;
  EXPECT_EQ(dir.list("one"), std::vector<std::string>{"README.TXT"});
  RunResult wild = run({"-extract", "f/a.zip", "wild/", "readme.*"});
  ASSERT_EQ(wild.exitCode, 0) << wild;
  EXPECT_EQ(dir.list("wild"), (std::vector<std::string>{"README.TXT", "ReadMe.txt"}));
}

// A folder whose name begins with a dot is hidden: it comes in with its
// files when hidden files are selected, and not at all otherwise.
TEST_F(NamesOnLinuxTest, HiddenFoldersComeInWholeOrNotAtAll) {
  dir.write("src/.hidden/h.txt", "hidden file\n");
  dir.write("src/.dot.txt", "dot file\n");
  dir.write("src/plain.txt", "plain\n");
  struct Case {
    std::vector<std::string> options;
    std::string members;
  } cases[] = {
      {{}, "src/plain.txt\n"},
      {{"-attributes"}, "src/.dot.txt\nsrc/.hidden/\nsrc/plain.txt\nsrc/.hidden/h.txt\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "h.zip");
    std::vector<std::string> args = {"-add", "-directories"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"h.zip", "src/*.*"});
    RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(members("h.zip"), c.members) << r;
  }
}

// A path longer than a Windows path goes in and comes out whole.
TEST_F(NamesOnLinuxTest, PathsLongerThan259BytesAreExtracted) {
  std::string deep = "long/";
  for (char c : std::string("abcde")) deep += std::string(60, c) + "/";
  deep += "\xc3\xa4-f.txt";
  ASSERT_GT(deep.size(), 300u);
  dir.write(deep, "deep\n");
  RunResult add = run({"-add", "-directories", "l.zip", "long/*.*"});
  ASSERT_EQ(add.exitCode, 0) << add;
  dir.makeDir("out");
  RunResult r = run({"-extract", "-directories", "l.zip", "out/"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("out/" + deep), "deep\n");
}

}  // namespace
}  // namespace qarvo::test

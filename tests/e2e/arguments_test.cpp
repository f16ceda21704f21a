// Arguments as a shell on Linux hands them over: absolute paths, which begin
// with the option character `/`; folders named by themselves, as tab
// completion types them; a destination folder that is not there yet; and the
// usage examples of the README, run as they stand. Extraction keeps the
// promises such commands imply: folders get their stored times, and the
// progress line names the file actually written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/peers.h"
#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::time_t kStamp = utcTime(2004, 2, 3, 4, 5, 6);
const std::time_t kFolderStamp = utcTime(2001, 9, 10, 11, 12, 14);

class ArgumentsTest : public QarvoTest {
 protected:
  void SetUp() override {
    dir.write("src/a.txt", "alpha\n", kStamp);
    dir.write("src/sub/b.txt", "bravo\n", kStamp);
  }

  std::string absolute(const std::string& relative) const { return (dir / relative).string(); }

  // The member names of an archive, as Python's zipfile reads them.
  std::string names(const std::string& archive) {
    RunResult r = runProgram("python3", {"-c", "import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist())",
                                         archive},
                             {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }

  RunResult python(const std::string& script) { return runProgram("python3", {"-c", script}, {.cwd = dir.path()}); }
};

TEST_F(ArgumentsTest, AbsolutePathsAreArchivesFilesAndDestinations) {
  RunResult added = run({"-add", absolute("abs.zip"), absolute("src/a.txt")});
  ASSERT_EQ(added.exitCode, 0) << added;
  EXPECT_EQ(names("abs.zip"), "['a.txt']\n");
  RunResult extracted = run({"-extract", absolute("abs.zip"), absolute("out/")});
  EXPECT_EQ(extracted.exitCode, 0) << extracted;
  EXPECT_EQ(dir.read("out/a.txt"), "alpha\n");
  RunResult slashOptions = run({"/add", "/-sort", "/level=9", "rel.zip", absolute("src/a.txt")});
  EXPECT_EQ(slashOptions.exitCode, 0) << slashOptions;
  EXPECT_EQ(names("rel.zip"), "['a.txt']\n");
}

// A path beginning with `/` is told from an option by a further `/` before
// any `=`, or by a file or folder of exactly that name.
TEST_F(ArgumentsTest, SlashWordsAreOptionsUnlessTheyNameAPath) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"/ext", "a"}, 12, "(E12) Can't find .ZIP file: a.zip\n"},
      {{"/ex"}, 2, "(E2) Ambiguous option or command specified - ex\n"},
      {{"/xyz"}, 4, "(E4) Unknown or illegal option - xyz\n"},
      {{"-view", "/qarvo-no-such-folder/a.zip"}, 12, "Can't find .ZIP file: /qarvo-no-such-folder/a.zip\n"},
      {{"-view", "/qarvo-no-such-folder/"}, 12, "Can't find .ZIP file: /qarvo-no-such-folder/.zip\n"},
      // /tmp exists, so it is the archive's name (completed, as it is a folder).
      {{"-view", "/tmp"}, 12, "Can't find .ZIP file: /tmp.zip\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.code) << r;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << r;
  }
}

TEST_F(ArgumentsTest, AFolderNamedByItselfMeansItsFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string members;
  } cases[] = {
      {{"-add", "t.zip", "src"}, "['a.txt']\n"},
      {{"-add", "t.zip", "src/"}, "['a.txt']\n"},
      {{"-add", "-directories", "t.zip", "src"}, "['src/a.txt', 'src/sub/', 'src/sub/b.txt']\n"},
      {{"-add", "-directories", "t.zip", "src/"}, "['src/a.txt', 'src/sub/', 'src/sub/b.txt']\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "t.zip");
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(names("t.zip"), c.members) << r;
  }
}

TEST_F(ArgumentsTest, AMissingDestinationIsMadeWithItsParents) {
  ASSERT_EQ(run({"-add", "-directories", "t.zip", "src"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::string top;
    std::vector<std::string> made;
  } cases[] = {
      {{"-extract", "t.zip", "new/deeper/"}, "new", {"deeper/", "deeper/a.txt", "deeper/b.txt"}},
      {{"-extract", "-directories", "t.zip", "tree/"}, "tree", {"src/", "src/a.txt", "src/sub/", "src/sub/b.txt"}},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    EXPECT_EQ(dir.list(c.top), c.made) << r;
  }
  // A run that selects nothing makes nothing.
  RunResult none = run({"-extract", "t.zip", "empty/", "*.none"});
  EXPECT_EQ(none.exitCode, 9) << none;
  EXPECT_FALSE(dir.exists("empty"));
}

// Folders get their stored times once their files are in them, as unzip
// gives them.
TEST_F(ArgumentsTest, ExtractedFoldersKeepTheirStoredTimes) {
  ASSERT_EQ(python("import zipfile\n"
                   "with zipfile.ZipFile('f.zip','w') as z:\n"
                   "  z.writestr(zipfile.ZipInfo('d/', (2001,9,10,11,12,14)), '')\n"
                   "  z.writestr(zipfile.ZipInfo('d/e/', (2001,9,10,11,12,14)), '')\n"
                   "  z.writestr(zipfile.ZipInfo('d/e/f.txt', (2004,2,3,4,5,6)), 'f')\n"
                   "  z.writestr(zipfile.ZipInfo('d/g.txt', (2004,2,3,4,5,6)), 'g')\n")
                .exitCode,
            0);
  RunResult r = run({"-extract", "-directories", "f.zip", "ours/"});
  ASSERT_EQ(r.exitCode, 0) << r;
  for (const char* folder : {"ours/d", "ours/d/e"}) EXPECT_EQ(dir.mtime(folder), kFolderStamp) << folder;
  EXPECT_EQ(dir.mtime("ours/d/e/f.txt"), kStamp);
  REQUIRE_PEER("unzip");
  ASSERT_EQ(runProgram("unzip", {"-q", "f.zip", "-d", "theirs"}, {.cwd = dir.path()}).exitCode, 0);
  for (const char* folder : {"d", "d/e"})
    EXPECT_EQ(dir.mtime(std::string("ours/") + folder), dir.mtime(std::string("theirs/") + folder)) << folder;
}

TEST_F(ArgumentsTest, ProgressNamesTheFileWrittenAfterARename) {
  ASSERT_EQ(run({"-add", "t.zip", "src/a.txt"}).exitCode, 0);
  dir.write("out/a.txt", "kept\n");
  RunResult r = run({"-extract", "t.zip", "out/"}, {.input = "rrenamed.txt\n"});
  EXPECT_EQ(r.exitCode, 1) << r;   // the question is a warning
  EXPECT_EQ(dir.read("out/a.txt"), "kept\n");
  EXPECT_EQ(dir.read("out/renamed.txt"), "alpha\n");
  EXPECT_THAT(r.out, HasSubstr("New filename? renamed.txt\n   Extracting:     out/renamed.txt  \n")) << r;
  EXPECT_THAT(r.out, Not(HasSubstr(":     a.txt"))) << r;
}

// The commands of the README's usage section, run as a user would type
// them into a shell, in order, over a small tree.
TEST_F(ArgumentsTest, TheReadmeExamplesRun) {
  std::ifstream readme(std::string(QARVO_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme.good());
  std::vector<std::string> commands;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("    qarvo25 ") || line.find(" [") != std::string::npos) continue;
    commands.push_back(line.substr(4, line.find("  ", 4) - 4));
  }
  ASSERT_GE(commands.size(), 5u);
  bool absolute = false, folder = false;
  for (const std::string& command : commands) {
    absolute |= command.find(" \"$PWD/") != std::string::npos;
    folder |= command.ends_with(" docs") || command.ends_with(" docs/");
  }
  EXPECT_TRUE(absolute) << "an example with an absolute archive path";
  EXPECT_TRUE(folder) << "an example that names a folder by itself";

  dir.write("notes.txt", "notes\n");
  dir.write("old.txt", "old\n");
  dir.write("docs/guide.txt", "guide\n");
  dir.write("docs/more/deep.txt", "deep\n");
  for (const std::string& command : commands) {
    RunResult r = runProgram("/bin/sh", {"-c", "qarvo25() { \"$QARVO\" \"$@\"; }\n" + command},
                             {.cwd = dir.path(), .home = dir.home(), .env = {{"QARVO", QARVO_BINARY}}});
    EXPECT_EQ(r.exitCode, command.find("-version") != std::string::npos ? 2 : 0) << r;
  }
  EXPECT_EQ(dir.read("copy/docs/more/deep.txt"), "deep\n");
}

}  // namespace
}  // namespace qarvo::test

// Archive name completion, the destination rule and list files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "cli/parser.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// Checks how names typed by the user become archive names, destinations and file specifications.
// The settings, the current archive and the include list are global, so SetUp clears them before
// each test and makes a fresh folder for the tests that need real files. Name and destination
// cases use ZipArchive objects of their own; the list file tests read back what readListFile added
// to the shared selection.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jobOptions.resetDefaults();
    deleteZipArchive();
    fileSelection().releaseIncludes();
    // A local array, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/qarvo-names-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    deleteZipArchive();
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string dir_;
};

TEST_F(NamesTest, ArchiveNameCompletion) {
  struct Case {
    const char* name;
    int noZipExtension, makeSfx;
    bool commandNamed;
    const char* expected;
  } cases[] = {
      {"arch", 0, 0, false, "arch.zip"},     {"arch.", 0, 0, false, "arch."},
      {"arch.tgz", 0, 0, false, "arch.tgz"}, {"ARCH.ZIP", 0, 0, false, "ARCH.ZIP"},
      {"arch", 1, 0, false, "arch"},         {"arch", 0, 1, false, "arch.zip"},
      {"arch", 0, 1, true, "arch.exe"},      {"backup.old", 0, 0, false, "backup.old.zip"},
      {"dir\\arch", 0, 0, false, "dir/arch.zip"}, {"x.gz", 0, 0, false, "x.gz"},
  };
  // The names are relative, so the results hold only while the working directory has no file of
  // that name, which would be taken as typed. Among the cases, .tgz and .gz count as archive
  // endings but .old does not, and .exe needs both makeSfx and commandNamed.
  for (const Case& c : cases) {
    jobOptions.noZipExtension = c.noZipExtension;
    jobOptions.makeSfx = c.makeSfx;
    ZipArchive archive;
    archive.setArchiveName(c.name, nameRulesFor(jobOptions, c.commandNamed));
    EXPECT_EQ(archive.givenName(), c.expected) << c.name;
  }
}

// A file named exactly as typed is the archive; only a name that names no
// file (or a folder) is completed.
TEST_F(NamesTest, AnExistingFileIsTheArchiveAsTyped) {
  for (const char* file : {"app.jar", "setup", "backup.old"}) std::ofstream(dir_ + "/" + file) << "x";
  mkdir((dir_ + "/folder").c_str(), 0700);
  struct Case {
    std::string name, expected;
  } cases[] = {
      {dir_ + "/app.jar", dir_ + "/app.jar"},
      {dir_ + "/setup", dir_ + "/setup"},
      {dir_ + "/backup.old", dir_ + "/backup.old"},
      {dir_ + "/other.old", dir_ + "/other.old.zip"},
      {dir_ + "/folder", dir_ + "/folder.zip"},
  };
  // backup.old and other.old differ only in that the first exists, so it is the file and not the
  // ending that decides.
  for (const Case& c : cases) {
    ZipArchive archive;
    archive.setArchiveName(c.name, nameRulesFor(jobOptions, true));
    EXPECT_EQ(archive.givenName(), c.expected) << c.name;
  }
}

TEST_F(NamesTest, DestinationRule) {
  struct Case {
    std::string name;
    bool taken;
    std::string stored;
  } cases[] = {
      {"c:\\out\\", true, "c:/out/"}, {"out/", true, "out/"},  {"/abs", true, "/abs/"},
      {"d:", true, "d:"},             {"*.txt", false, ""},    {"missing", false, ""},
      {dir_, true, dir_ + "/"},       {dir_ + "/*", true, dir_ + "/*/"},
  };
  for (const Case& c : cases) {
    // A new object for each case, since an archive that has taken one destination refuses the
    // next.
    ZipArchive archive;
    EXPECT_EQ(archive.trySetDestination(c.name), c.taken) << c.name;
    EXPECT_EQ(archive.destination(), c.stored) << c.name;
  }
  ZipArchive archive;
  EXPECT_TRUE(archive.trySetDestination("first/"));
  EXPECT_FALSE(archive.trySetDestination("second/"));   // only the first qualifies
}

TEST_F(NamesTest, ListFileLines) {
  std::string path = dir_ + "/list.txt";
  std::ofstream(path, std::ios::binary) << "a.txt\n\n   \n  \tb.txt  \n" << std::string(300, 'x')
                                        << "\nlast";
  readListFile(path.c_str(), false);
  const auto& includes = fileSelection().includes();
  // Six lines give five entries: the empty line is dropped, while the line of blanks stays as an
  // empty one. The 300 characters are cut to 250, and the other 50 do not become an entry of their
  // own.
  ASSERT_EQ(includes.size(), 5u);
  EXPECT_EQ(includes[0], "a.txt");
  EXPECT_EQ(includes[1], "");   // a line of blanks is an empty specification
  EXPECT_EQ(includes[2], "b.txt");
  EXPECT_EQ(includes[3], std::string(250, 'x'));
  EXPECT_EQ(includes[4], "last");
}

// A list written on Windows: CR LF ends a line, so the CR belongs to no
// specification; a CR anywhere else is kept.
TEST_F(NamesTest, ListFileCrLfLineEnds) {
  std::string path = dir_ + "/list.txt";
  // With its CR the long line is exactly 250 characters, the most an entry keeps, so the CR must
  // go even at the limit. The final CR has no LF after it and stays.
  std::ofstream(path, std::ios::binary) << "a.txt\r\n\r\n" << std::string(249, 'x') << "\r\n"
                                        << "mid\rcr\r\nend\r";
  readListFile(path.c_str(), false);
  const auto& includes = fileSelection().includes();
  EXPECT_EQ(includes, (std::vector<std::string>{"a.txt", std::string(249, 'x'), "mid\rcr", "end\r"}));
}

TEST_F(NamesTest, MissingListFileIsError18) {
  // The call runs in a child process, so its exit does not end the test program. The second text
  // is a pattern matched against standard error, hence the escaped brackets.
  EXPECT_EXIT(readListFile("/nonexistent/list", true), ::testing::ExitedWithCode(18),
              "QARVO: \\(E18\\) Can't open list file: /nonexistent/list");
}

}  // namespace
}  // namespace qarvo

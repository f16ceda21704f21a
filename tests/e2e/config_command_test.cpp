// The configuration and default commands end to end, each test with its own
// store file: what is stored and when, what later runs take from it, the
// two-screen listing to the column, a damaged store and a store that cannot
// be written, and the pause between the screens on a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the program against a store file and checks two things: the text left in that file, read
// with store(), and the screens printed, cut out with listing(). The file lasts from one run to
// the next within a test, so the order of the runs matters: a later run shows what an earlier one
// stored. Most listing runs go through list(), which answers the pause between the screens; the
// terminal test presses the keys itself. The expected listing is built here from single lines,
// each ended with a line feed.
std::string joined(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\n";
  }
  return text;
}

// The listing of a store that holds nothing, after the banner: every
// default, each column where it belongs. Long values of the right column
// go on below their own start.
const std::string kDefaultListing = joined({
    "",
    "                    Configured defaults for qarvo25:",
    "",
    " 2.04 compatible: Disabled                  Mask    ",
    " Add mode:        All                          Add:           None",
    " After date:      None                         Extract:       Read-Only,",
    "                                                              Hidden, System",
    " Include attrib.: Read-Only                 More    ",
    " Before date:     None                         Add:           Disabled",
    " Comments for:    No files                     Extract:       Disabled",
    " Compression level:     5 - Default            View:          Disabled",
    " Directories:     Disabled                   Move files:      Disabled",
    " Extract mode:    All                        No ext. attribs: Disabled",
    " Header comment:  Disabled                   No auto repair:  Disabled",
    " List-file char:  @                          No zip ext.:     Disabled",
    "Locale                                       Option char:     -",
    "   Clock:         12-Hour                    Overwrite:       Prompt",
    "   Date order:    MMDDYY                     Password:        Disabled",
    "",
    "More - Press Enter or Space for next screen, Esc to abort",
    "                    Configured defaults for qarvo25:",
    "",
    " Path mode:       None                       Test mode:       All",
    " Recurse:         Disabled                   Stored times:    Access, Create,",
    "                                                              Modify",
    " SFX type:        WIN32_X86_C250             View mode:       Normal",
    " Short names:     DOS                       Volume    ",
    " Silent:          Disabled                     Add:           Disabled",
    "Sort                                           Extract:       Disabled",
    "   Add:           Natural                    Warning pause:   Disabled",
    "   Extract:       Natural                    Archive date:    Disabled",
    "   View:          Natural",
    "",
    "",
    "",
    "",
    "Exclude file list",
    "   Add:           None",
    "   Extract:       None",
    "Include file list",
    "   Add:           None",
    "   Extract:       None",
    "",
});

class ConfigCommandTest : public QarvoTest {
 protected:
  // Runs with the answers given, then a space for the pause between the
  // two screens.
  RunResult list(const std::vector<std::string>& args, const std::string& answers = "") const {
    return run(args, {.input = answers + " "});
  }
  // Gives an empty string when no store file exists, so a check for a stored value then fails as
  // an ordinary mismatch.
  std::string store() const { return dir.exists(dir.registry()) ? dir.read(dir.registry()) : ""; }
  void writeStore(const std::string& values) const {
    dir.write(dir.registry(), "[Software\\Velmot\\Qarvo]\n" + values);
  }
  // The listing without the banner before it.
  static std::string listing(const RunResult& r) {
    // Finds the first heading that follows a blank line. Skipping one of the two line feeds leaves
    // the empty line with which kDefaultListing begins; the rest of the output is kept, so
    // anything printed after the listing breaks a comparison. Without a heading the result is
    // empty.
    size_t start = r.out.find("\n\n                    Configured");
    return start == std::string::npos ? "" : r.out.substr(start + 1);
  }
};

TEST_F(ConfigCommandTest, AloneItStoresNothingAndListsTheDefaults) {
  RunResult r = list({"-configuration"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.err, "") << r;
  EXPECT_EQ(listing(r), kDefaultListing) << r;
  EXPECT_FALSE(dir.exists(dir.registry()));
}

TEST_F(ConfigCommandTest, StoreReloadListAndReset) {
  RunResult stored = list({"-configuration", "-level=9"});
  ASSERT_EQ(stored.exitCode, 0) << stored;
  std::string text = store();
  EXPECT_THAT(text, HasSubstr("\nCompression = dword:0x00000009\n"));
  // Everything else is stored as it stood: 4 lists, 2 characters and 40
  // numbers.
  std::regex value("\n[0-9A-Za-z]+ = (dword:0x[0-9A-F]{8}|sz:\"[^\"]*\"|multi_sz:[^\n]*)");
  // A match starts at the line feed before a value and stops short of the one after it, so
  // neighbouring lines all count. A multi_sz with nothing behind it counts too. The total is 4 + 2
  // + 40 = 46.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), value), std::sregex_iterator()),
            46)
      << text;
  EXPECT_THAT(text, HasSubstr("\nExcludeFileAdd = multi_sz:\n"));
  EXPECT_THAT(text, HasSubstr("\nWarnPause = dword:0x00000000\n"));

  RunResult reloaded = list({"-configuration"});
  EXPECT_THAT(reloaded.out, HasSubstr(" Compression level:     9 - Maximum comp.      View:")) << reloaded;
  EXPECT_EQ(store(), text) << "listing alone must not write";

  // A reset writes the defaults out as values: the level goes back to 5 and the four lists stay in
  // the file as empty entries.
  RunResult reset = list({"-default"});
  ASSERT_EQ(reset.exitCode, 0) << reset;
  EXPECT_EQ(listing(reset), kDefaultListing) << reset;
  EXPECT_THAT(store(), HasSubstr("\nCompression = dword:0x00000005\n"));
  for (const char* list : {"ExcludeFileAdd", "ExcludeFileExtract", "IncludeFileAdd", "IncludeFileExtract"})
    EXPECT_THAT(store(), HasSubstr(std::string("\n") + list + " = multi_sz:\n"));
}

TEST_F(ConfigCommandTest, ListsAreStoredForTheCommandsChosen) {
  // The y stores the list for add and the n leaves the one for extract empty.
  RunResult asked = list({"-configuration", "-exclude=*.bak"}, "yn");
  ASSERT_EQ(asked.exitCode, 0) << asked;
  EXPECT_THAT(asked.out, HasSubstr("Exclude value for add  (<Y>es/<N>o)? y\n"));
  EXPECT_THAT(asked.out, HasSubstr("Exclude value for extract  (<Y>es/<N>o)? n\n"));
  EXPECT_THAT(store(), HasSubstr("\nExcludeFileAdd = multi_sz:\"*.bak\"\n"));
  EXPECT_THAT(store(), HasSubstr("\nExcludeFileExtract = multi_sz:\n"));

  // Naming -extract replaces the question and limits the change to that command, so *.bak from the
  // run before must survive in the add list. Repeated options add up in the order given.
  RunResult named = list({"-configuration", "-extract", "-exclude=*.tmp", "-exclude=*.o"});
  ASSERT_EQ(named.exitCode, 0) << named;
  EXPECT_THAT(named.out, Not(HasSubstr("Configure (Apply)")));
  EXPECT_THAT(store(), HasSubstr("\nExcludeFileAdd = multi_sz:\"*.bak\"\n"));
  EXPECT_THAT(store(), HasSubstr("\nExcludeFileExtract = multi_sz:\"*.tmp\",\"*.o\"\n"));
  EXPECT_THAT(named.out, HasSubstr("Exclude file list\n"
                                   "   Add:           *.bak \n"
                                   "   Extract:       *.tmp *.o \n"));
}

TEST_F(ConfigCommandTest, LongListsBreakBetweenNames) {
  std::vector<std::string> args = {"-configuration", "-add"};
  std::string expected = "   Add:           ";
  for (int i = 0; i < 8; ++i) {
    std::string name = "directory" + std::to_string(i) + "/*.tmp";
    args.push_back("-exclude=" + name);
    if (i == 3 || i == 6) expected += "\n                  ";
    expected += name + " ";
  }
  RunResult r = list(args);
  EXPECT_THAT(r.out, HasSubstr("Exclude file list\n" + expected + "\n   Extract:       None\n")) << r;
}

TEST_F(ConfigCommandTest, AStoredAfterDateHoldsUntilReset) {
  RunResult stored = list({"-configuration", "-after=123198"});
  ASSERT_EQ(stored.exitCode, 0) << stored;
  // The upper 16 bits hold a DOS date and the lower 16 the time, here zero. 0x259F splits into 18
  // years after 1980, month 12 and day 31, which is 12/31/1998.
  EXPECT_THAT(store(), HasSubstr("\nAfterDate = dword:0x259F0000\n"));
  RunResult later = list({"-configuration"});
  EXPECT_THAT(later.out, HasSubstr(" After date:      12/31/1998 ")) << later;
  // The doubled dash switches the option off, which is stored as zero and listed as None.
  RunResult cleared = list({"-configuration", "--after"});
  EXPECT_THAT(cleared.out, HasSubstr(" After date:      None ")) << cleared;
  EXPECT_THAT(store(), HasSubstr("\nAfterDate = dword:0x00000000\n"));
}

// The reversed orders are the plain ones plus 8: 6 is ratio and 14 is -ratio, 7 is crc and 15 is
// -crc. The commands run here add nothing, yet each must end with error 5, as the stored value is
// checked whatever the command.
TEST_F(ConfigCommandTest, AStoredAddOrderOfRatioOrCrcStopsEveryRun) {
  struct Case {
    int sortAdd;
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {6, {"-version"}, "sort=ratio"},
      {14, {"-view", "a"}, "sort=-ratio"},
      {7, {"-help"}, "sort=crc"},
      {15, {"-extract", "a"}, "sort=-crc"},
  };
  for (const Case& c : cases) {
    // The number is written in decimal without a 0x prefix, a form the store reader has to accept
    // as well as its own hexadecimal one.
    writeStore("SortAdd = dword:" + std::to_string(c.sortAdd) + "\n");
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 5) << r;
    EXPECT_THAT(r.err, HasSubstr(std::string("(E5) Unknown or illegal sub-option - ") + c.text)) << r;
  }
}

TEST_F(ConfigCommandTest, ADamagedStoreIsReportedOnceAndTheDefaultsStand) {
  writeStore("Compression = dword:9\nSortAdd = dword:six\n");
  std::string report = "QARVO: Stored configuration not used, defaults apply: " + dir.registry().string() +
                       ", line 3: a dword must be a number\n";
  RunResult version = run({"-version"});
  EXPECT_EQ(version.exitCode, 2) << version;
  EXPECT_EQ(version.err, report) << version;

  RunResult listed = list({"-configuration"});
  EXPECT_EQ(listed.exitCode, 0) << listed;
  EXPECT_EQ(listed.err, report) << listed;
  EXPECT_EQ(listing(listed), kDefaultListing) << listed;

  // Storing writes a sound file over the damaged one.
  RunResult stored = list({"-configuration", "-level=3"});
  // This run still reports the damage, because it reads the old file before writing the new one.
  // The next run is the first without a message.
  EXPECT_EQ(stored.err, report) << stored;
  RunResult after = run({"-version"});
  EXPECT_EQ(after.err, "") << after;
  EXPECT_THAT(store(), HasSubstr("\nCompression = dword:0x00000003\n"));
}

TEST_F(ConfigCommandTest, AStoreThatCannotBeWrittenFailsSilently) {
  dir.makeDir("locked");
  chmod((dir / "locked").c_str(), 0555);
  // A plain file in the place of a folder makes the path unusable for every user, so this case
  // also works for the superuser.
  dir.write("plain", "a file where a folder should be");
  struct Case {
    const char* store;
    bool needsPermissions;
  } cases[] = {{"locked/registry", true}, {"plain/registry", false}};
  for (const Case& c : cases) {
    // Permissions do not stop the superuser.
    if (c.needsPermissions && geteuid() == 0) continue;
    RunResult r = run({"-configuration", "-level=9"},
                      {.input = " ", .env = {{"QARVO_REGISTRY", (dir / c.store).string()}}});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.err, "") << r;
    // The listing shows the level asked for although nothing could be stored.
    EXPECT_THAT(r.out, HasSubstr("9 - Maximum comp.")) << r;
    EXPECT_FALSE(dir.exists(dir / c.store));
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so a failed one still gets
  // here and the folder becomes writable again.
  chmod((dir / "locked").c_str(), 0755);
}

TEST_F(ConfigCommandTest, AStoredSilenceHidesLaterRunsUntilReset) {
  // The only input is the y for the confirmation. No space follows it, since a silent run has no
  // pause to answer.
  RunResult stored = run({"-configuration", "-silent"}, {.input = "y"});
  ASSERT_EQ(stored.exitCode, 0) << stored;
  EXPECT_THAT(stored.out, HasSubstr("Confirm configuration setting: silent=enabled (<Y>es/<N>o)? y\n"));
  EXPECT_THAT(stored.out, Not(HasSubstr("Configured defaults"))) << "silent: no listing and no pause";
  EXPECT_EQ(run({"-version"}).out, "");
  // The stored silence must be lifted before the listing is printed, or this run would show
  // nothing.
  RunResult reset = list({"-default"});
  EXPECT_EQ(listing(reset), kDefaultListing) << reset;
  EXPECT_THAT(run({"-version"}).out, HasSubstr("Version 2.50"));
}

TEST_F(ConfigCommandTest, ThePauseBetweenScreensWaitsForSpaceEnterOrEsc) {
  {
    PtySession pty = runOnTerminal({"-configuration"});
    ASSERT_TRUE(pty.waitFor("More - Press Enter or Space for next screen, Esc to abort"));
    // The x is not one of the keys the pause accepts, so the second screen has to come with the
    // Enter sent after it.
    pty.send("x");
    pty.send(keys::kEnter);
    ASSERT_TRUE(pty.waitFor("Include file list"));
    EXPECT_EQ(pty.wait().exitCode, 0);
  }
  PtySession pty = runOnTerminal({"-default"});
  ASSERT_TRUE(pty.waitFor("Esc to abort"));
  pty.send(keys::kEscape);
  EXPECT_EQ(pty.wait().exitCode, 0);
  // Path mode heads the second screen, so its absence shows that Esc skipped that screen. The run
  // still ends with 0.
  EXPECT_THAT(pty.output(), Not(HasSubstr("Path mode:")));
  EXPECT_THAT(store(), HasSubstr("\nCompression = dword:0x00000005\n")) << "stored before the listing";
}

}  // namespace
}  // namespace qarvo::test

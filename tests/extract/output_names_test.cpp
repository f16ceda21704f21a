// Output names of the extract command against a real directory: hostile
// names and links into the outside world, path modes and the destination
// prefix, the overwrite question answered through a scripted standard
// input (and the All and neVer answers remembered), renaming, directory
// members, creation failures and volume labels.
#include "extract/output_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/job_options.h"
#include "console/errors.h"
#include "console/output.h"
#include "support/redirect.h"
#include "support/tempdir.h"

namespace qarvo {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::StdinFeed;

// A central record with the given name and attributes, made by host 0.
struct MemberRecord {
  explicit MemberRecord(std::string_view name, uint32_t external = kAttrArchive, uint16_t madeBy = 25,
                        uint16_t internal = 0)
      : image(buildCentralRecord(name, {}, "")) {
    CentralRecord record(image.data());
    record.setVersionMadeBy(madeBy);
    record.setExternalAttributes(external);
    record.setInternalAttributes(internal);
  }
  ConstCentralRecord view() const { return ConstCentralRecord(image.data()); }
  std::vector<uint8_t> image;
};

struct Outcome {
  OutputAction action;
  std::string path;
  std::string out;   // standard output
  std::string err;   // standard error
};

class OutputNamesTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    rules = OutputRules{};
    setExitCode(0);
    initOutput();
    destination = dir.path().string() + "/out/";
    dir.makeDir("out");
  }

  // Prepares the member with the keys as standard input, writes content
  // into a file it opened, and captures both outputs.
  Outcome prepare(const MemberRecord& member, const std::string& keys = "",
                  const std::string& content = "new") {
    StdinFeed input(keys);
    Capture out(1), err(2);
    PreparedOutput prepared =
        prepareOutput(destination, member.view(), outputNameOf(member.view().name()), rules, checked);
    if (prepared.sink) {
      uint32_t written = 0;
      prepared.sink->write(content.data(), static_cast<uint32_t>(content.size()), &written);
      prepared.sink.reset();
    }
    flushOutput();
    return {prepared.action, prepared.path, out.text(), err.text()};
  }

  std::string at(const std::string& relative) const { return destination + relative; }
  std::vector<std::string> everything() const { return dir.list(); }

  void extractPaths(int recurse = 1, int pathMode = 1) {
    rules.recurse = recurse;
    rules.pathMode = pathMode;
  }

  std::string destination;
  OutputRules rules;
  CheckedFolders checked;
};

TEST_F(OutputNamesTest, OutputNameIsCutAtNulAndThePathLimitWithForwardSlashes) {
  EXPECT_EQ(outputNameOf(std::string_view("a\\b\\c.txt")), "a/b/c.txt");
  EXPECT_EQ(outputNameOf(std::string_view("safe\0/../../x", 13)), "safe");
  EXPECT_EQ(outputNameOf(std::string(300, 'n')).size(), 300u);
  EXPECT_EQ(outputNameOf(std::string(pathLimit() + 40, 'n')).size(), pathLimit());
}

TEST_F(OutputNamesTest, IllegalNames) {
  struct Case {
    const char* name;
    bool illegal;
  } cases[] = {
      {"c:x", true},       {"dir/c:x", true},  {"/etc/passwd", true}, {"..", true},
      {"../x", true},      {"a/..", true},     {"a/../../x", true},   {"a/../b", true},
      {"../", true},       {"a//../b", true},  {"..x", false},        {"x..", false},
      {"a/...", false},    {"a/..b/c", false}, {"./x", false},        {"a/b/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isIllegalName(c.name), c.illegal) << c.name;
}

// Whatever the options, a hostile name writes nothing anywhere and says so.
TEST_F(OutputNamesTest, HostileNamesAreNeverWritten) {
  rules.overwriteMode = OverwriteMode::All;
  dir.write("victim", "old");
  for (const char* name : {"../victim", "a/../../victim", "..\\victim", "\\victim", "c:victim", "/tmp/x",
                           "../", "a/../../"}) {
    for (int recurse : {0, 1}) {
      extractPaths(recurse, 1);
      std::vector<std::string> before = everything();
      Outcome result = prepare(MemberRecord(name));
      EXPECT_EQ(result.action, OutputAction::kSkip) << name;
      EXPECT_NE(result.err.find("(W2) Warning! illegal path or drive specified: "), std::string::npos)
          << name << ": " << result.err;
      EXPECT_EQ(everything(), before) << name;
    }
  }
  EXPECT_EQ(dir.read("victim"), "old");
}

// A link already standing in the destination is never written through,
// neither as a directory on the way nor as the file itself.
TEST_F(OutputNamesTest, LinksInTheDestinationAreNotFollowed) {
  extractPaths();
  rules.overwriteMode = OverwriteMode::All;
  dir.makeDir("outside");
  dir.write("outside/file", "old");
  fs::create_symlink(dir / "outside", dir / "out/link");
  fs::create_symlink(dir / "outside/file", dir / "out/file-link");
  fs::create_symlink(dir / "outside/new", dir / "out/dangling");
  for (const char* name : {"link/file", "link/sub/new", "link/sub/", "file-link", "dangling", "link/"}) {
    Outcome result = prepare(MemberRecord(name));
    EXPECT_EQ(result.action, OutputAction::kSkip) << name;
    EXPECT_NE(result.err.find("(W2)"), std::string::npos) << name;
  }
  EXPECT_EQ(dir.list(dir / "outside"), std::vector<std::string>{"file"});
  EXPECT_EQ(dir.read("outside/file"), "old");
}

TEST_F(OutputNamesTest, PathModes) {
  struct Case {
    int recurse, pathMode;
    const char* name;
    OutputAction action;
    const char* written;   // relative to out/, or the warnings seen
  } cases[] = {
      {0, 0, "dir/file.txt", OutputAction::kWrite, "file.txt"},
      {0, 1, "dir/sub/file.txt", OutputAction::kWrite, "file.txt"},
      {1, 1, "dir/sub/file.txt", OutputAction::kWrite, "dir/sub/file.txt"},
      {1, 1, "a/b/c/", OutputAction::kDirectory, "a/b/c/"},
      {1, 0, "dir/file.txt", OutputAction::kSkip, "(W1)"},   // no directories made
      {1, 0, "d/", OutputAction::kSkip, "(W1)"},
      {0, 1, "d/", OutputAction::kSkip, ""},                 // directories need the stored paths
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "out");
    dir.makeDir("out");
    extractPaths(c.recurse, c.pathMode);
    Outcome result = prepare(MemberRecord(c.name));
    EXPECT_EQ(result.action, c.action);
    if (c.action == OutputAction::kSkip) {
      EXPECT_EQ(dir.list(dir / "out"), std::vector<std::string>{});
      EXPECT_NE(result.err.find(c.written), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.path, at(c.written));
      EXPECT_TRUE(dir.exists(fs::path("out") / c.written));
    }
  }
}

// A destination that does not exist is made with its parents, whether the
// stored paths are restored or not.
TEST_F(OutputNamesTest, MissingDestinationIsMadeWithItsParents) {
  for (int recurse : {0, 1}) {
    std::string top = "new" + std::to_string(recurse);
    destination = dir.path().string() + "/" + top + "/dest/";
    extractPaths(recurse, 1);
    Outcome made = prepare(MemberRecord("d/f.txt"));
    EXPECT_EQ(made.action, OutputAction::kWrite) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(dir.read(top + (recurse ? "/dest/d/f.txt" : "/dest/f.txt")), "new");
  }
}

TEST_F(OutputNamesTest, DestinationPrefixes) {
  fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  setenv("QARVO_DRIVES", ("D=" + (dir / "drive").string()).c_str(), 1);
  dir.makeDir("drive");
  struct Case {
    const char* destination;
    const char* file;   // where the member lands, relative to the work area
  } cases[] = {{"", "m.txt"}, {"out/", "out/m.txt"}, {"D:", "drive/m.txt"}, {"D:sub/", "drive/sub/m.txt"}};
  extractPaths();
  for (const Case& c : cases) {
    destination = c.destination;
    Outcome result = prepare(MemberRecord("m.txt"));
    EXPECT_EQ(result.action, OutputAction::kWrite) << c.destination << result.err;
    EXPECT_EQ(result.path, std::string(c.destination) + "m.txt");
    EXPECT_EQ(dir.read(c.file), "new") << c.destination;
  }
  unsetenv("QARVO_DRIVES");
  fs::current_path(saved);
}

// Paths longer than a Windows path are the system's to take; only the
// system's own limit cuts them.
TEST_F(OutputNamesTest, LongPathsAreCutAtThePathLimit) {
  extractPaths();
  std::string folders;
  for (int i = 0; i < 4; ++i) folders += std::string(200, static_cast<char>('a' + i)) + "/";
  Outcome result = prepare(MemberRecord(outputNameOf(folders + "f.txt")));
  ASSERT_EQ(result.action, OutputAction::kWrite) << result.err;
  EXPECT_EQ(result.path, destination + folders + "f.txt");

  std::string deep;
  while (deep.size() < pathLimit()) deep += std::string(200, 'd') + "/";
  result = prepare(MemberRecord(outputNameOf(deep + std::string(200, 'f'))));
  ASSERT_EQ(result.action, OutputAction::kWrite) << result.err;
  EXPECT_EQ(result.path, (destination + deep + std::string(200, 'f')).substr(0, pathLimit()));
}

// Each answer to the question about an existing file: what is written, what
// is echoed, and what the run remembers.
TEST_F(OutputNamesTest, OverwriteAnswers) {
  struct Case {
    const char* keys;
    OutputAction action;
    const char* content;   // of out/f.txt afterwards
    OverwriteMode modeAfter;
    const char* echo;
  } cases[] = {
      {"Y", OutputAction::kWrite, "new", OverwriteMode::Ask, "y\n"},
      {"xn", OutputAction::kSkip, "older and longer", OverwriteMode::Ask, "n\nExisting file not replaced: "},
      {"A", OutputAction::kWrite, "new", OverwriteMode::All, "a\n"},
      {"v", OutputAction::kSkip, "older and longer", OverwriteMode::Never, "v\nExisting file not replaced: "},
      {"\x1b", OutputAction::kStop, "older and longer", OverwriteMode::Ask, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    rules.overwriteMode = OverwriteMode::Ask;
    dir.write("out/f.txt", "older and longer");
    Outcome result = prepare(MemberRecord("f.txt"), c.keys);
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(dir.read("out/f.txt"), c.content);
    EXPECT_EQ(rules.overwriteMode, c.modeAfter);
    EXPECT_TRUE(result.out.starts_with(c.echo)) << result.out;
    EXPECT_NE(result.err.find("(W7) Warning! file: " + at("f.txt") + " already exists."), std::string::npos);
  }
}

// After All no question is asked; after neVer every existing file is kept
// without one, while new files are still written.
TEST_F(OutputNamesTest, AllAndNeverLastForTheRestOfTheRun) {
  dir.write("out/1", "old");
  dir.write("out/2", "old");
  dir.write("out/3", "old");
  EXPECT_EQ(prepare(MemberRecord("1"), "a").action, OutputAction::kWrite);
  Outcome second = prepare(MemberRecord("2"));   // no keys: a question would end the input
  EXPECT_EQ(second.action, OutputAction::kWrite);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(dir.read("out/2"), "new");

  rules.overwriteMode = OverwriteMode::Ask;
  EXPECT_EQ(prepare(MemberRecord("3"), "V").action, OutputAction::kSkip);
  dir.write("out/1", "old");
  Outcome kept = prepare(MemberRecord("1"));
  EXPECT_EQ(kept.action, OutputAction::kSkip);
  EXPECT_EQ(kept.out, "Existing file not replaced: " + at("1") + "\n");
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(dir.read("out/1"), "old");
  EXPECT_EQ(prepare(MemberRecord("4")).action, OutputAction::kWrite);
}

TEST_F(OutputNamesTest, RenameRefusesWildcardsAndAsksAgainForAnExistingName) {
  extractPaths();
  dir.write("out/f.txt", "old");
  dir.write("out/taken.txt", "old");
  // R, then an empty line, two wild cards, a name that exists (asked again:
  // rename once more), then a free name in a new folder of the destination.
  Outcome result = prepare(MemberRecord("f.txt"), "R\n*.txt\ntak?n\ntaken.txt\nrsub\\g.txt\n");
  EXPECT_EQ(result.action, OutputAction::kWrite) << result.err;
  EXPECT_EQ(result.path, at("sub/g.txt"));
  EXPECT_EQ(dir.read("out/sub/g.txt"), "new");
  size_t first = result.out.find("Wildcards are not allowed in names\n");
  ASSERT_NE(first, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Wildcards are not allowed in names\n", first + 1), std::string::npos);
  EXPECT_NE(result.err.find("file: " + at("taken.txt") + " already exists."), std::string::npos);
  EXPECT_EQ(dir.read("out/f.txt"), "old");
  EXPECT_EQ(dir.read("out/taken.txt"), "old");
}

TEST_F(OutputNamesTest, RenameToAPathOfItsOwn) {
  dir.write("out/f.txt", "old");
  std::string elsewhere = (dir / "elsewhere.txt").string();
  Outcome result = prepare(MemberRecord("f.txt"), "r" + elsewhere + "\n");
  EXPECT_EQ(result.action, OutputAction::kWrite) << result.err;
  EXPECT_EQ(result.path, elsewhere);
  EXPECT_EQ(dir.read("elsewhere.txt"), "new");
}

TEST_F(OutputNamesTest, ExistingDirectoryIsSettledButNotCounted) {
  extractPaths();
  dir.makeDir("out/d");
  using enum OverwriteMode;
  struct Case {
    OverwriteMode mode;
    const char* keys;
    OutputAction action;
    OverwriteMode modeAfter;
    bool asked;
  } cases[] = {
      {Ask, "y", OutputAction::kSkip, Ask, true},   {Ask, "A", OutputAction::kSkip, All, true},
      {Ask, "v", OutputAction::kSkip, Never, true}, {Ask, "\x1b", OutputAction::kStop, Ask, true},
      {All, "", OutputAction::kSkip, All, false},   {Never, "", OutputAction::kSkip, Never, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    rules.overwriteMode = c.mode;
    Outcome result = prepare(MemberRecord("d/", kAttrDirectory), c.keys);
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(rules.overwriteMode, c.modeAfter);
    EXPECT_EQ(result.err.find("(W26) Warning! directory: " + at("d/")) != std::string::npos, c.asked) << result.err;
  }
}

// The answer Yes (or All) gives the existing directory the member's
// attributes; here read-only, which the mask lets through.
TEST_F(OutputNamesTest, ExistingDirectoryTakesTheMembersAttributes) {
  extractPaths();
  dir.makeDir("out/d");
  rules.overwriteMode = OverwriteMode::All;
  EXPECT_EQ(prepare(MemberRecord("d/", kAttrDirectory | kAttrReadOnly)).action, OutputAction::kSkip);
  uint32_t attributes = 0;
  getAttributes(at("d"), &attributes);
  EXPECT_TRUE(attributes & kAttrReadOnly);
  setAttributes(at("d"), kAttrDirectory);
}

// A file member whose path is taken by a directory cannot be created, even
// with the directories made and a second attempt.
TEST_F(OutputNamesTest, FileThatCannotBeCreatedGivesW1AfterTwoAttempts) {
  extractPaths();
  rules.overwriteMode = OverwriteMode::All;
  dir.makeDir("out/sub/f.txt");
  Outcome result = prepare(MemberRecord("sub/f.txt"));
  EXPECT_EQ(result.action, OutputAction::kSkip);
  EXPECT_EQ(result.err, "QARVO: (W1) Warning! can't create: " + at("sub/f.txt") + "\n");
}

// A directory member is only counted when its directory exists afterwards.
TEST_F(OutputNamesTest, DirectoryBlockedByAFileIsNotMade) {
  extractPaths();
  dir.write("out/d", "a file");
  Outcome result = prepare(MemberRecord("d/e/", kAttrDirectory));
  EXPECT_EQ(result.action, OutputAction::kSkip);
  EXPECT_EQ(result.err, "QARVO: (W1) Warning! can't create: " + at("d/e/") + "\n");
}

TEST_F(OutputNamesTest, CreationAttributesByHost) {
  struct Case {
    uint16_t madeBy;
    uint32_t external;
    uint16_t internal;
    int mask;
    uint32_t expected;
  } cases[] = {
      {25, 0x27, 0, -1, 0x27},
      {25, 0x27, 0, -8, 0x20},                  // read-only, hidden, system masked off
      {25, 0x12345621, 4, -1, 0x21},            // a sealed member keeps only the low byte
      {25, 0x12345621, 0, -1, 0x12345621},
      {0x0300 | 30, 0x81A40001, 0, -2, 0x81A40000},
      {0x0B00 | 25, 0x21, 0, -1, kAttrArchive},  // other hosts: archive only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(creationAttributes(MemberRecord("x", c.external, c.madeBy, c.internal).view(), c.mask), c.expected)
        << std::hex << c.madeBy << " " << c.external;
  }
}

TEST_F(OutputNamesTest, VolumeLabelGoesToTheDestinationsDrive) {
  dir.makeDir("drive");
  setenv("QARVO_DRIVES", ("E=" + (dir / "drive").string()).c_str(), 1);
  destination = "E:";
  MemberRecord label("MY.DISK", kAttrVolume | kAttrArchive);
  Outcome off = prepare(label);
  EXPECT_EQ(off.action, OutputAction::kSkip);
  EXPECT_EQ(off.err, "");
  EXPECT_FALSE(dir.exists("drive/.windows-label"));

  rules.volumeLabels = 1;
  Outcome set = prepare(label);
  EXPECT_EQ(set.action, OutputAction::kVolumeLabel);
  EXPECT_EQ(dir.read("drive/.windows-label"), "MY DISK\n");

  destination = "Q:";   // not in the drive table
  Outcome failed = prepare(label);
  EXPECT_EQ(failed.action, OutputAction::kSkip);
  EXPECT_EQ(failed.err, "QARVO: (W1) Warning! can't create: Q:/MY DISK\n");
  unsetenv("QARVO_DRIVES");
}

}  // namespace
}  // namespace qarvo

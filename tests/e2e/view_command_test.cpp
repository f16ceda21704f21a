// The view command end to end: the command header and archive comment,
// several archives behind one wild-card name, the options that shape the
// listing, the errors of missing archives, and damaged archives, which end
// the run with the internal error of their damage (exit code n, its own
// number).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"
#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

class ViewCommandTest : public QarvoTest {};

std::string sampleArchive(std::string_view comment = {}) {
  return buildArchive({{.name = "notes.txt", .data = "some notes", .dateTime = 0x58A56000},
                       {.name = "src/main.c", .data = "int main;", .dateTime = 0x58A56020}},
                      comment);
}

// The archive with the end record's 16- or 32-bit field at offset replaced.
std::string patchedEnd(std::string archive, size_t offset, uint32_t value, bool wide) {
  uint8_t* end = reinterpret_cast<uint8_t*>(archive.data() + archive.rfind("PK\x05\x06"));
  if (wide)
    store32(end + offset, value);
  else
    store16(end + offset, static_cast<uint16_t>(value));
  return archive;
}

TEST_F(ViewCommandTest, HeaderCommentAndMembers) {
  dir.write("a.zip", sampleArchive("made for the test"));
  for (const char* command : {"-view", ""}) {
    std::vector<std::string> args = {"a"};
    if (*command) args.insert(args.begin(), command);
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_THAT(r.out, HasSubstr("\nListing ZIP file: a.zip Note: made for the test\n\n  Length Method")) << r;
    EXPECT_THAT(r.out, HasSubstr("      10 Stored        10  0.0% 05/05/2024 12:00p ")) << r;
    EXPECT_THAT(r.out, HasSubstr(" src/main.c\n")) << r;
    EXPECT_THAT(r.out, EndsWith("      19               19  0.0%                                        2\n")) << r;
    EXPECT_EQ(r.err, "") << r;
  }
}

TEST_F(ViewCommandTest, OptionsShapeTheListing) {
  dir.write("a.zip", sampleArchive());
  struct Case {
    std::vector<std::string> args;
    const char* shown;
    const char* absent;
  } cases[] = {
      {{"-view=brief", "a"}, " 12:00p notes.txt\n", " Attribs "},
      {{"-view=details", "a"}, "          FileName: src/main.c\n", "  Length Method"},
      {{"-view", "-sort=-name", "a"}, " src/main.c\n      10 ", nullptr},
      {{"-sort=-name", "a"}, " src/main.c\n      10 ", nullptr},
      {{"-view", "a", "*.c"}, " src/main.c\n--------", " notes.txt"},
      {{"-view", "-exclude=src/*", "a"}, " notes.txt\n--------", " src/main.c"},
      {{"-view", "-locale", "a"}, " 05/05/2024 12:00  ", nullptr},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_THAT(r.out, HasSubstr(c.shown)) << r;
    if (c.absent) {
      EXPECT_THAT(r.out, Not(HasSubstr(c.absent))) << r;
    }
  }
}

// Every archive a wild-card name matches is listed, the date filter line
// only once, before the first.
TEST_F(ViewCommandTest, WildcardNameListsEveryArchive) {
  for (const char* name : {"one.zip", "two.zip", "other.zip"}) dir.write(name, sampleArchive());
  RunResult r = run({"-view", "-after=01011990", "*.zip"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_THAT(r.out, HasSubstr("\n* Files after date: 01/01/1990\nListing ZIP file: one.zip\n")) << r;
  EXPECT_EQ(r.out.find("Files after date"), r.out.rfind("Files after date")) << r;
  size_t one = r.out.find("Listing ZIP file: one.zip\n");
  size_t other = r.out.find("Listing ZIP file: other.zip\n");
  size_t two = r.out.find("Listing ZIP file: two.zip\n");
  EXPECT_TRUE(one < other && other < two && two != std::string::npos) << r;
}

TEST_F(ViewCommandTest, MissingOrUnopenableArchives) {
  dir.makeDir("folder.zip");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"-view", "gone"}, 12, "\n\nQARVO: (E12) Can't find .ZIP file: gone.zip\n"},
      // Without a command the archive may be new, so there is nothing to list.
      {{"gone"}, 9, "\n\nQARVO: (E9) No file(s) found\n"},
      {{"-view", "folder.zip"}, 13, "\n\nQARVO: (E13) Can't open .ZIP file: folder.zip\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.code) << r;
    EXPECT_EQ(r.err, c.err) << r;
  }
}

TEST_F(ViewCommandTest, DamagedArchivesEndWithTheirInternalError) {
  const std::string good = sampleArchive();
  std::string tooMany = buildArchive({{.name = "a"}});
  tooMany = patchedEnd(tooMany, EndRecord::kTotalEntries, 16384, false);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    int code;
    const char* message;
  } cases[] = {
      {"21 bytes", std::string(21, 'x'), {}, 151, "File too small for valid .ZIP data  bad.zip"},
      {"no end record", std::string(4000, 'x'), {}, 152, "No CE signature found  bad.zip"},
      {"offset misses", patchedEnd(good, EndRecord::kCentralOffset, 3, true), {}, 150,
       "Error Reading .ZIP file  bad.zip"},
      {"count too high", patchedEnd(good, EndRecord::kTotalEntries, 3, false), {}, 152,
       "No CE signature found  bad.zip"},
      {"comment past the end", patchedEnd(good, EndRecord::kCommentLength, 500, false), {}, 153,
       "Premature end of .ZIP  bad.zip"},
      {"16384 members with -204", tooMany, {"-204"}, 155, "Too many files in  /"},
  };
  for (const Case& c : cases) {
    dir.write("bad.zip", c.bytes);
    std::vector<std::string> args = c.options;
    args.push_back("-view");
    args.push_back("bad.zip");
    // The offer to fix the archive is declined (155 makes none).
    RunResult r = run(args, {.input = "n"});
    EXPECT_EQ(r.exitCode, c.code) << c.what << r;
    EXPECT_THAT(r.err, HasSubstr("\nQARVO: (Z" + std::to_string(c.code) + ") " + c.message)) << c.what << r;
    EXPECT_THAT(r.out, HasSubstr("Listing ZIP file: bad.zip")) << c.what << r;
  }
}

// Other tools write more than 65,535 members with 64-bit end records, whose
// 16-bit count then says 65,535: the records past that count end the run
// with Z155 rather than being passed over, as they once were, in silence.
TEST_F(ViewCommandTest, MoreMembersThanTheEndRecordCountsEndWithZ155) {
  RunResult made = runProgram("python3", {"-c", "import zipfile\n"
                                                "with zipfile.ZipFile('big.zip', 'w') as z:\n"
                                                "    for i in range(65536): z.writestr('f%05d' % i, b'')\n"},
                              {.cwd = dir.path()});
  ASSERT_EQ(made.exitCode, 0) << made;
  for (const char* command : {"-view", "-test", "-extract"}) {
    RunResult r = run({command, "big.zip"});
    EXPECT_EQ(r.exitCode, 155) << command << r;
    EXPECT_THAT(r.err, HasSubstr("(Z155) Too many files in  /")) << command << r;
  }
  EXPECT_FALSE(dir.exists("f00000"));
}

TEST_F(ViewCommandTest, EmptyEndRecordIsAnArchiveWithoutMembers) {
  dir.write("empty.zip", endRecordOf(0, 0, 0));
  RunResult r = run({"-view", "empty.zip"});
  EXPECT_EQ(r.exitCode, 9) << r;
  EXPECT_THAT(r.out, HasSubstr("Listing ZIP file: empty.zip\n")) << r;
  EXPECT_THAT(r.out, Not(HasSubstr("Length"))) << r;
  EXPECT_EQ(r.err, "\n\nQARVO: (E9) No file(s) found\n") << r;
}

}  // namespace
}  // namespace qarvo::test

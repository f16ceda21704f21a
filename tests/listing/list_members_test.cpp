// The view listing of hand-made archives, run in-process with the output
// captured: every column of the normal, brief and details layouts, the
// three date orders, both clocks, attribute letters by host, comments,
// selection, date filters, descending sorts and the totals.
#include "listing/list_members.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <string>
#include <vector>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "console/output.h"
#include "console/settings.h"
#include "support/archive_builder.h"
#include "support/redirect.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

// Year sits in the top bits and seconds in the lowest, so two packed values compare in time order.
// Seconds are halved into five bits: 10 is stored as 5 and 59 would come back as 58. Nothing is
// range-checked, which lets sampleMembers pass month 0 and day 0.
constexpr DosDateTime dosTime(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<DosDateTime>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 |
                                  second / 2);
}

// Each member covers a different branch of the listing. Method 8 with flags 2 lists as DeflatX,
// and method 9 with flags 4 as Def-Fst; flag 1 gives the encryption star. Method 12 lists as
// Unknown, and made-by host 3 leaves the attribute column blank. Members plain/ and attrs.bin both
// carry 0x1900 in their attributes, but internal attribute 4 keeps those letters off plain/.
// Changing a size, date or order here changes the literals in the layout tests and the counts in
// the filter test.
std::vector<TestMember> sampleMembers() {
  return {
      {.name = "readme.txt", .data = std::string(1000, 'x'), .method = 8, .flags = 2,
       .dateTime = dosTime(2024, 3, 5, 13, 5, 10), .uncompressedSize = 4000, .crc = 0x1234abcd,
       .internalAttributes = 1, .externalAttributes = 0x21},
      {.name = "Sub/Photo.JPG", .data = std::string(500, 'p'), .flags = 1,
       .dateTime = dosTime(2023, 12, 31, 0, 30, 0), .crc = 0xdeadbeef, .externalAttributes = 0x07,
       .comment = "holiday"},
      {.name = "zeta", .method = 12, .versionMadeBy = 0x0314, .versionNeeded = 45,
       .dateTime = dosTime(2001, 0, 0, 12, 0, 58), .crc = 0},
      {.name = "attrs.bin", .data = "ab", .method = 9, .flags = 4, .versionMadeBy = 0x0A19,
       .dateTime = dosTime(2010, 7, 9, 23, 59, 0), .uncompressedSize = 10, .crc = 0xff,
       .externalAttributes = 0x1908},
      {.name = "plain/", .method = 0, .versionMadeBy = 0x0600, .dateTime = dosTime(2010, 7, 9, 9, 1, 0),
       .crc = 0, .internalAttributes = 4, .externalAttributes = 0x1910},
  };
}

// Tests steer the listing through the global jobOptions and the two pattern lists, then call
// list(), which reads them afresh on each call.
class ListMembersTest : public TempDirTest {
 protected:
  // The fields are saved before anything is changed, so TearDown can undo both this setup and
  // whatever the test sets. The C locale keeps the user's own locale out of the expected text.
  void SetUp() override {
    setenv("LC_ALL", "C", 1);
    saved_ = jobOptions;
    jobOptions.command = Command::View;
    useConsoleSettings(&jobOptions.console);
    dir.write("s.zip", buildArchive(sampleMembers(), "archive comment"));
  }
  // jobOptions outlives the fixture, so without this a viewMode of 77 set by one test would carry
  // over into the next. The cast assigns just the JobFields part, which is all that saved_ holds.
  void TearDown() override { static_cast<JobFields&>(jobOptions) = saved_; }

  // The listing's output and its count.
  std::string list(int* count = nullptr) {
    // The archive is opened anew from disk, so a test may overwrite s.zip before calling. With no
    // include given, "*.*" stands for every member, even names without a dot such as zeta. The
    // name filter holds selection by reference, so selection has to live until listMembers
    // returns. A failed open is reported with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    ZipArchive archive;
    archive.setArchiveName((dir / "s.zip").string(), {});
    FileSpecList selection;
    for (const std::string& spec : includes) selection.addInclude(spec);
    for (const std::string& spec : excludes) selection.addExclude(spec);
    if (includes.empty()) selection.addInclude("*.*");
    ViewSettings view = viewSettingsFor(jobOptions);
    view.selection.names = [&selection](std::string_view name) { return selection.isSelectedMember(name); };
    EXPECT_TRUE(archive.openArchive());
    archive.readEndRecord();
    // Capturing starts after the archive is open, so the text holds the listing alone. The flush
    // has to come before text() is read, or output still buffered would be missing from it.
    testing::Capture capture;
    int listed = listMembers(archive, view);
    flushOutput();
    if (count) *count = listed;
    return capture.text();
  }

  std::vector<std::string> includes, excludes;
  JobFields saved_;
};

// The totals follow from the rows: 4000 + 500 + 10 = 4510 bytes, packed into 1000 + 500 + 2 =
// 1502, which saves 66.7%. The month and day 0 of zeta appear as 01/01, and half past midnight as
// 0:30a, not 12:30a.
TEST_F(ListMembersTest, NormalLayout) {
  int count = 0;
  EXPECT_EQ(list(&count),
            "\n"
            "  Length Method    Packed Saved Date       Time        CRC Attribs          Name    \n"
            "-------- ------- -------- ----- ---------- ------ -------- -------  ------------\n"
            "    4000 DeflatX     1000 75.0% 03/05/2024  1:05p 1234abcd --r----  readme.txt\n"
            "     500 Stored       500  0.0% 12/31/2023  0:30a deadbeef shr----* Sub/Photo.JPG\n"
            "    Comment: holiday\n"
            "       0 Unknown        0  0.0% 01/01/2001 12:00p 00000000           zeta\n"
            "      10 Def-Fst        2 80.0% 07/09/2010 11:59p 000000ff --wVtco  attrs.bin\n"
            "       0 Stored         0  0.0% 07/09/2010  9:01a 00000000 --wD---  plain/\n"
            "-------- ---------------- -----                                                 \n"
            "    4510             1502 66.7%                                        5\n");
  EXPECT_EQ(count, 5);
}

// Without the CRC and attribute columns the name starts at offset 50, which listedNames depends
// on.
TEST_F(ListMembersTest, BriefLayout) {
  jobOptions.viewMode = 77;
  EXPECT_EQ(list(),
            "\n"
            "  Length Method    Packed Saved Date       Time       Name    \n"
            "-------- ------- -------- ----- ---------- ------ --------\n"
            "    4000 DeflatX     1000 75.0% 03/05/2024  1:05p readme.txt\n"
            "     500 Stored       500  0.0% 12/31/2023  0:30a Sub/Photo.JPG\n"
            "    Comment: holiday\n"
            "       0 Unknown        0  0.0% 01/01/2001 12:00p zeta\n"
            "      10 Def-Fst        2 80.0% 07/09/2010 11:59p attrs.bin\n"
            "       0 Stored         0  0.0% 07/09/2010  9:01a plain/\n"
            "-------- ---------------- -----                               \n"
            "    4510             1502 66.7%                      5\n");
}

TEST_F(ListMembersTest, DetailsLayout) {
  jobOptions.viewMode = 78;
  includes = {"Sub/*", "zeta", "attrs.bin"};
  EXPECT_EQ(list(),
            "\n"
            "\n"
            "          FileName: Sub/Photo.JPG\n"
            "          FileType: binary, encrypted (*)\n"
            "        Attributes: shr----\n"
            "           Comment: holiday\n"
            "\n"
            "     Date and Time: Dec 31,2023   0:30:00a \n"
            "Compression Method: Stored \n"
            "   Compressed Size: 500\n"
            " Uncompressed Size: 500\n"
            "       Compression:   0.0% (8.000 bits per byte)\n"
            "  32 bit CRC value: deadbeef\n"
            "Version created by: ZIP format 2.0\n"
            " Needed to extract: ZIP format 1.0 or later\n"
            "\n"
            "          FileName: zeta\n"
            "          FileType: binary\n"
            "        Attributes:         \n"
            "     Date and Time: ??? 00,2001  12:00:58p \n"
            "Compression Method: Unknown\n"
            "   Compressed Size: 0\n"
            " Uncompressed Size: 0\n"
            "       Compression:   0.0% (0.000 bits per byte)\n"
            "  32 bit CRC value: 00000000\n"
            "Version created by: ZIP format 2.0\n"
            " Needed to extract: ZIP format 4.5 or later\n"
            "\n"
            "          FileName: attrs.bin\n"
            "          FileType: binary\n"
            "        Attributes: --wVtco\n"
            "     Date and Time: Jul 09,2010  11:59:00p \n"
            "Compression Method: Def-Fst\n"
            "   Compressed Size: 2\n"
            " Uncompressed Size: 10\n"
            "       Compression:  80.0% (1.600 bits per byte)\n"
            "  32 bit CRC value: 000000ff\n"
            "Version created by: ZIP format 2.5\n"
            " Needed to extract: ZIP format 1.0 or later\n"
            "\n"
            "Totals for this archive\n"
            "\n"
            "       Total Files: 3\n"
            "   Compressed Size: 502\n"
            " Uncompressed Size: 510\n"
            "       Compression:   1.6% (7.874 bits per byte)\n");
}

// March 5 tells the day from the month in every order. On the 24-hour clock the table layouts keep
// the width of the missing a or p as a blank, hence two spaces after 13:05; the details layout
// ends the line right after the seconds.
TEST_F(ListMembersTest, DateOrdersAndClocks) {
  includes = {"readme.txt"};
  struct Case {
    int order, clock24, layout;
    const char* shown;
  } cases[] = {
      {2, 0, 76, " 75.0% 03/05/2024  1:05p 1234abcd"},
      {3, 0, 76, " 75.0% 05/03/2024  1:05p 1234abcd"},
      {4, 1, 76, " 75.0% 2024/03/05 13:05  1234abcd"},
      {3, 1, 77, " 75.0% 05/03/2024 13:05  readme.txt"},
      {2, 0, 78, "Date and Time: Mar 05,2024   1:05:10p \n"},
      {3, 1, 78, "Date and Time: 05 Mar,2024  13:05:10\n"},
      {4, 0, 78, "Date and Time: 2024, Mar 05   1:05:10p \n"},
  };
  for (const Case& c : cases) {
    jobOptions.console.dateOrder = c.order;
    jobOptions.clock24 = c.clock24;
    jobOptions.viewMode = c.layout;
    EXPECT_NE(list().find(c.shown), std::string::npos) << c.shown;
  }
}

TEST_F(ListMembersTest, SelectionAndDateFilters) {
  struct Case {
    std::vector<std::string> includes, excludes;
    int dateFilter;
    DosDateTime after, before;
    int count;
  } cases[] = {
      {{"*.txt"}, {}, 0, 0, 0, 1},
      {{"sub/*"}, {}, 0, 0, 0, 1},
      {{}, {"*.bin", "plain/*"}, 0, 0, 0, 3},
      {{"nothing"}, {}, 0, 0, 0, 0},
      // After and before take their own date-and-time value as listed.
      {{}, {}, 1, dosTime(2010, 7, 9, 23, 59, 0), 0, 3},
      {{}, {}, 2, 0, dosTime(2010, 7, 9, 9, 1, 0), 2},
      {{}, {}, 3, dosTime(2010, 1, 1, 0, 0, 0), dosTime(2011, 1, 1, 0, 0, 0), 2},
  };
  for (const Case& c : cases) {
    includes = c.includes;
    excludes = c.excludes;
    jobOptions.dateFilter = c.dateFilter;
    jobOptions.afterDate = c.after;
    jobOptions.beforeDate = c.before;
    int count = -1;
    std::string out = list(&count);
    EXPECT_EQ(count, c.count);
    // Nothing selected prints neither header nor totals.
    EXPECT_EQ(out.empty(), c.count == 0);
  }
}

// The names of the member lines of a brief listing, in order.
std::vector<std::string> listedNames(const std::string& out) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
    std::string line = out.substr(start, end - start);
    // The size test comes first and keeps the indexing in bounds. Offset 7 is the last digit of
    // the length column, which rules out header, rule and comment lines; offset 9 is the first
    // letter of the method, blank in the totals line.
    bool member = line.size() > 50 && std::isdigit(static_cast<unsigned char>(line[7])) && line[9] != ' ';
    if (member) names.push_back(line.substr(50));
  }
  return names;
}

// For -SIZE just the first name is checked, since zeta and plain/ tie at 0 bytes. NAME ignores
// case: byte order would put Sub/Photo.JPG ahead of attrs.bin.
TEST_F(ListMembersTest, DescendingKeysListBackwards) {
  jobOptions.viewMode = 77;
  jobOptions.sortView = 8;  // -NATURAL
  EXPECT_EQ(listedNames(list()),
            (std::vector<std::string>{"plain/", "attrs.bin", "zeta", "Sub/Photo.JPG", "readme.txt"}));
  jobOptions.sortView = 13;  // -SIZE
  EXPECT_EQ(listedNames(list()).front(), "readme.txt");
  jobOptions.sortView = 2;  // NAME
  EXPECT_EQ(listedNames(list()),
            (std::vector<std::string>{"attrs.bin", "plain/", "readme.txt", "Sub/Photo.JPG", "zeta"}));
}

// 65535 is the longest name the 16-bit length field of a ZIP record can hold.
TEST_F(ListMembersTest, LongNamesAreCutTo260Bytes) {
  jobOptions.viewMode = 77;
  dir.write("s.zip", buildArchive({{.name = std::string(65535, 'n')}}));
  EXPECT_EQ(listedNames(list()), std::vector<std::string>{std::string(260, 'n')});
}

// The file is nothing but an end record, and list() still expects it to open. The count starts at
// -1 so that the 0 must come from the listing.
TEST_F(ListMembersTest, ArchiveWithoutMembersPrintsNothing) {
  dir.write("s.zip", endRecordOf(0, 0, 0));
  int count = -1;
  EXPECT_EQ(list(&count), "");
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace qarvo::test

// Option lookup, keyword matching and the option handlers, run through
// parseOption on the job options as the command line would.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "cli/handlers.h"
#include "cli/job_options.h"
#include "cli/parser.h"
#include "console/output.h"
#include "console/settings.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// Turns a lookup result into one string the tests can compare: a status text or the matched row's
// name. Both failure codes return first, because row starts at -1 and would index before the table
// if it were used after a failed lookup.
const char* rowName(const char* text) {
  OptionId id = OptionId::None;
  int row = -1;
  int result = findOption(text, kOptionTable, &id, &row);
  if (result == kNoMatch) return "no match";
  if (result == kAmbiguous) return "ambiguous";
  return kOptionTable[row].name;
}

// A text matches a row when it is a prefix of the row's name in either letter case: "ext" reaches
// EXTRACT, while "ex" fits more than one row. A leading '-' counts as part of the name, so "-ext"
// finds a different row. The name ends at '=' or ',', and a text longer than the name, such as
// "extracted", fails.
TEST(FindOption, PrefixesTiesAndValues) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"ex", "ambiguous"},         {"ext", "EXTRACT"},   {"Ext", "EXTRACT"},
      {"extracted", "no match"},   {"-ext", "-EXTRACT"}, {"-a", "ambiguous"},
      {"attr,x", "ATTRIBUTES"},    {"sort=name", "SORT"}, {"", "no match"},
      {"*x", "no match"},          {"2", "204"},          {"-2", "-204"},
      {"v", "ambiguous"},          {"vi", "VIEW"},        {"CONFIGURATION=x", "CONFIGURATION"},
  };
  for (const Case& c : cases) EXPECT_STREQ(rowName(c.text), c.expected) << c.text;
}

// Lookup accepts prefixes, so a name that began another name would fit two rows even when typed in
// full. A null name ends the table, and the row count must be updated here when a row is added or
// removed.
TEST(FindOption, TableHas106RowsWithUniqueIdsAndNoNameIsAPrefixOfAnother) {
  std::vector<const OptionEntry*> rows;
  for (const OptionEntry* row = kOptionTable; row->name; ++row) rows.push_back(row);
  ASSERT_EQ(rows.size(), 106u);
  for (const OptionEntry* a : rows)
    for (const OptionEntry* b : rows) {
      if (a == b) continue;
      EXPECT_NE(a->id, b->id) << a->name << " " << b->name;
      // rfind with position 0 looks only at the start of the string, so a result of 0 means that
      // b's name begins with a's.
      EXPECT_NE(std::string(b->name).rfind(a->name, 0), 0u) << a->name << " prefixes " << b->name;
    }
}

// Result 0 is a match and 1 is no match. A leading '-' raises the value by 8, so "-si" gives 13
// where "size" gives 5, and a leading '+' changes nothing. The keyword ends at ',' or '=', while
// "names" fails because it runs past "name".
TEST(MatchKeyword, LaterRowsThatExtendTheMatchWin) {
  struct Case {
    const char* text;
    int result;
    int32_t value;
  } cases[] = {
      {"NAM", 0, 2},   {"none", 0, 0}, {"-si", 0, 13}, {"+crc", 0, 7},  {"x", 1, 0},
      {"name,size", 0, 2}, {"names", 1, 0}, {"*", 1, 0},  {"size=1", 0, 5},
  };
  for (const Case& c : cases) {
    // None of the expected values is -99, so a match that forgets to write its value shows up even
    // for "none", whose value is 0.
    int32_t value = -99;
    EXPECT_EQ(matchKeyword(c.text, kSortKeywords, &value), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
// matches the pattern against the child's error output. "na" is still ambiguous although "nam" is
// enough for a match; its empty pattern leaves only the exit code to check.
TEST(MatchKeyword, AmbiguousKeywordEndsTheRunWithError3) {
  int32_t value = 0;
  EXPECT_EXIT(matchKeyword("n", kSortKeywords, &value), ::testing::ExitedWithCode(3),
              "QARVO: \\(E3\\) Ambiguous sub-option specified - n");
  EXPECT_EXIT(matchKeyword("na", kSortKeywords, &value), ::testing::ExitedWithCode(3), "");
}

// The handlers write to the global jobOptions, so whatever one line sets would still be there for
// the next. Tests that loop over lines call SetUp again before each one, since the framework runs
// it just once per test.
class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jobOptions.resetDefaults();
    jobOptions.optionCount = 0;
    jobOptions.excludeGiven = jobOptions.includeGiven = false;
    jobOptions.command = Command::None;
    initOutput();
  }

  // Parses each word of a line (without option characters); returns the
  // first non-zero result.
  int parse(const std::string& line) {
    // Words are split at white space, so a value in a test line cannot contain a blank. Parsing
    // stops at the first error: words before it keep their effect and words after it are never
    // seen.
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      stored_.push_back(word);
      if (std::optional<Fatal> error = parseOption(stored_.back().c_str())) return static_cast<int>(*error);
    }
    return 0;
  }

  std::vector<std::string> stored_;
};

// Where one line sets several fields, the getter packs them into one decimal number. For
// "dclimplode=ascii,2048", method 10, mode 2 and dictionary 2048 give 1000000 + 20000 + 2048 =
// 1022048. In skipAttributes a set bit leaves an attribute out, so 7 skips all three and 0 skips
// none; in storedTimes a set bit keeps a time.
TEST_F(HandlerTest, OptionsSetTheirFields) {
  struct Case {
    const char* line;
    std::function<int()> field;
    int expected;
  } cases[] = {
      {"add=up", [] { return static_cast<int>(jobOptions.command); }, 4},
      {"add=inc", [] { return static_cast<int>(jobOptions.command) * 10 + jobOptions.incremental; }, 51},
      {"add=-inc", [] { return static_cast<int>(jobOptions.command) * 10 + jobOptions.incremental; }, 50},
      {"sort=size extract", [] { return jobOptions.sortExtract; }, 5},
      {"extract sort=size", [] { return jobOptions.sortExtract; }, 5},
      {"sort=-date view", [] { return jobOptions.sortView; }, 12},
      {"attributes=hidden", [] { return jobOptions.skipAttributes; }, 4},
      {"attributes=-hidden,-system,-readonly", [] { return jobOptions.skipAttributes; }, 7},
      {"attributes", [] { return jobOptions.skipAttributes; }, 0},
      {"mask=hidden,system", [] { return jobOptions.attributeMask & 7; }, 1},
      {"mask=hidden,system mask=none", [] { return jobOptions.attributeMask & 7; }, 7},
      {"times=-access", [] { return jobOptions.storedTimes; }, 6},
      {"times=none", [] { return jobOptions.storedTimes; }, 0},
      {"more=25", [] { return jobOptions.console.moreLines; }, 25},
      {"dclimplode=ascii,2048",
       [] { return jobOptions.method * 100000 + jobOptions.dclMode * 10000 + jobOptions.dclDictionarySize; },
       1022048},
      {"help=-add", [] { return static_cast<int>(jobOptions.helpTopic); }, 1},
      {"help=add", [] { return static_cast<int>(jobOptions.helpTopic); }, 1},
      {"help=zzz", [] { return static_cast<int>(jobOptions.helpTopic); }, 0},
      {"help=e", [] { return static_cast<int>(jobOptions.helpTopic); }, 0},
      {"help=id", [] { return static_cast<int>(jobOptions.helpTopic); }, 0},
      {"version=minor", [] { return jobOptions.versionExitCode; }, 5},
      {"version=step", [] { return jobOptions.versionExitCode; }, 0},
      {"version", [] { return jobOptions.versionExitCode; }, 2},
      {"level=7 -level", [] { return jobOptions.level; }, 5},
      {"maximum", [] { return jobOptions.level; }, 9},
      {"directories=relative", [] { return jobOptions.pathMode * 10 + jobOptions.recurse; }, 41},
      {"recurse path", [] { return jobOptions.directoryDefault; }, 1},
      {"shortname=dos -shortname", [] { return jobOptions.shortNameStyle; }, 1},
      {"overwrite", [] { return jobOptions.overwriteMode; }, 2},
      {"overwrite=never", [] { return jobOptions.overwriteMode; }, 1},
      {"listchar=# optionchar=+", [] { return jobOptions.listChar * 1000 + jobOptions.optionChar; },
       '#' * 1000 + '+'},
      {"configuration add=update",
       [] { return static_cast<int>(jobOptions.command) * 100 + jobOptions.addModeDefault; }, 1704},
      {"add=freshen configuration",
       [] { return static_cast<int>(jobOptions.command) * 100 + jobOptions.addModeDefault; }, 1703},
      // Command rows do not count as options; dates with a value count twice.
      {"extract level=3 after=010199", [] { return jobOptions.optionCount; }, 3},
  };
  for (const Case& c : cases) {
    SetUp();
    // A line that fails to parse ends the whole test here, because its field would say nothing
    // about the handler.
    ASSERT_EQ(parse(c.line), 0) << c.line;
    EXPECT_EQ(c.field(), c.expected) << c.line;
  }
}

// The refusals cover more than malformed text: "more=0" is a number but too small, "level=12" is
// too large, "after=133198" has month 13, and "after=12311898" lies before 1980, where packed
// dates begin.
TEST_F(HandlerTest, BadValuesGiveError5) {
  for (const char* line : {"more=0", "more=x", "volume=ab", "volume=1", "dclimplode=", "after=12311898",
                           "after=1231", "after=133198", "sort=x", "level=12", "attributes=hidden,bogus",
                           "version=huge", "extract=x", "view=wide"}) {
    SetUp();
    EXPECT_EQ(parse(line), 5) << line;
  }
}

// The manual page and the shell completion offer an option's values from
// optionKeywords: its handler must take each of them and nothing else.
TEST_F(HandlerTest, OptionsTakeTheKeywordsTheirTableLists) {
  int listed = 0;
  for (const OptionEntry* row = kOptionTable; row->name; ++row) {
    const KeywordEntry* keywords = optionKeywords(row->id);
    if (!keywords) continue;
    ++listed;
    for (const KeywordEntry* entry = keywords; entry->keyword; ++entry) {
      SetUp();
      EXPECT_EQ(parse(std::string(row->name) + "=" + entry->keyword), 0) << row->name << "=" << entry->keyword;
    }
    SetUp();
    // An unknown word must be refused by every option that lists keywords. The help option accepts
    // "zzz" with result 0, so giving it a keyword list would make this check fail.
    EXPECT_EQ(parse(std::string(row->name) + "=zzz"), 5) << row->name;
  }
  // Without this count the test would pass with nothing checked if optionKeywords returned null
  // for every row.
  EXPECT_GT(listed, 0);
}

// A list is applied item by item with no rollback: "hidden" has already set skipAttributes to 4
// when "bogus" gives error 5.
TEST_F(HandlerTest, ItemsBeforeABadOneStayApplied) {
  EXPECT_EQ(parse("attributes=hidden,bogus"), 5);
  EXPECT_EQ(jobOptions.skipAttributes, 4);
}

TEST_F(HandlerTest, VolumeLetterBecomesARoot) {
  ASSERT_EQ(parse("volume=a"), 0);
  EXPECT_EQ(jobOptions.volumeRoot.value_or(""), "a:\\");
  EXPECT_EQ(parse("volume=ab"), 5);
  EXPECT_EQ(jobOptions.volumeLabels, 0);
}

TEST_F(HandlerTest, HeaderTakesTheTextAfterTheLastEquals) {
  ASSERT_EQ(parse("header=a=b"), 0);
  EXPECT_EQ(jobOptions.headerText.value_or(""), "b");
  // There is no reset between the two headers, so this also shows that naming a file clears the
  // text set before it.
  ASSERT_EQ(parse("header=@notes.txt"), 0);
  EXPECT_EQ(jobOptions.headerFile.value_or(""), "notes.txt");
  EXPECT_FALSE(jobOptions.headerText);
}

// Order 2 reads month, day, year; 3 reads day, month, year; 4 reads year, month, day. Six or eight
// digits are accepted, and a two-digit year may fall in either century: 98 is 1998 and 30 is 2030.
// The day is checked against 31 whatever the month, so 31 February passes.
TEST(DateValue, PairsFollowTheDateOrder) {
  struct Case {
    const char* value;
    int order;
    int result;
    int year, month, day;
  } cases[] = {
      {"123198", 2, 0, 1998, 12, 31},   {"12311998", 2, 0, 1998, 12, 31},
      {"020130", 2, 0, 2030, 2, 1},     {"311298", 3, 0, 1998, 12, 31},
      {"19981231", 4, 0, 1998, 12, 31}, {"981231", 4, 0, 1998, 12, 31},
      {"12311898", 2, 5, 0, 0, 0},      {"1231", 2, 5, 0, 0, 0},
      {"003198", 2, 5, 0, 0, 0},        {"123298", 2, 5, 0, 0, 0},
      {"02319a", 2, 5, 0, 0, 0},        {"023199", 2, 0, 1999, 2, 31},
  };
  for (const Case& c : cases) {
    uint32_t date = 0;
    EXPECT_EQ(parseDateValue(c.value, c.order, &date), c.result) << c.value;
    if (c.result != 0) continue;
    // The date sits in the upper 16 bits in DOS form: years since 1980 from bit 25, month from bit
    // 21, day from bit 16. 1998-12-31 is 18, 12 and 31, which packs to 0x259F0000; the lower half,
    // the time, stays zero.
    EXPECT_EQ(static_cast<int>(date >> 25) + 1980, c.year) << c.value;
    EXPECT_EQ(static_cast<int>((date >> 21) & 15), c.month) << c.value;
    EXPECT_EQ(static_cast<int>((date >> 16) & 31), c.day) << c.value;
    EXPECT_EQ(date & 0xFFFF, 0u) << c.value;
  }
}

// The two texts read their bits in opposite ways: attributeText names the attributes whose bits
// are clear, timesText the times whose bits are set.
TEST(ValueTexts, AttributesTimesAndDates) {
  EXPECT_EQ(jobOptions.attributeText(6), "Read-Only");
  EXPECT_EQ(jobOptions.attributeText(0), "Read-Only, Hidden, System");
  EXPECT_EQ(jobOptions.attributeText(7), "None");
  EXPECT_EQ(timesText(7), "Access, Create, Modify");
  EXPECT_EQ(timesText(0), "None");
  uint32_t date = 0;
  ASSERT_EQ(parseDateValue("123198", 2, &date), 0);
  // dateText takes the field order from the console settings registered here. The later change of
  // dateOrder takes effect without registering them again.
  useConsoleSettings(&jobOptions.console);
  jobOptions.console.dateOrder = 4;
  EXPECT_EQ(dateText(date), "1998/12/31");
  jobOptions.console.dateOrder = 2;
  EXPECT_EQ(dateText(date), "12/31/1998");
}

}  // namespace
}  // namespace qarvo

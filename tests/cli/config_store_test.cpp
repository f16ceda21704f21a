// The stored configuration in the job options: what a store file sets when
// it is loaded, that a saved record loads back unchanged, and dates in
// each order with the locale's separator.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/job_options.h"

namespace qarvo {
namespace {

// Runs JobOptions against a store file in a temporary folder of its own, which QARVO_REGISTRY
// names, so the user's configuration is left alone. SetUp only sets the path; the file appears
// when writeStore writes it or saveConfiguration saves to it. One test loads handwritten values,
// one saves from one JobOptions and loads into a fresh one, and one checks that no file was made.
// The text tests at the end need no store and so do without the fixture.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (std::filesystem::temp_directory_path() / "qarvo-config-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside base itself, so folder_ may take its value only after
    // this call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    folder_ = base;
    setenv("QARVO_REGISTRY", (folder_ / "registry").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QARVO_REGISTRY");
    std::filesystem::remove_all(folder_);
  }

  void writeStore(const std::string& values) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and a following loadConfiguration sees all of it.
    std::ofstream(folder_ / "registry") << "[Software\\Velmot\\Qarvo]\n" << values;
  }
  bool storeExists() const { return std::filesystem::exists(folder_ / "registry"); }

  std::filesystem::path folder_;
};

TEST_F(ConfigStoreTest, LoadingTakesEveryKindOfValue) {
  writeStore(
      "ExcludeFileAdd = multi_sz:\"*.bak\",\"tmp/*\"\n"
      "IncludeFileExtract = multi_sz:\n"
      "ListChar = sz:\"+\"\n"
      "OptionChar = sz:\"\"\n"
      "Compression = dword:9\n"
      "MaskExtract = dword:0xFFFFFFFE\n"
      "AfterDate = dword:0x25BF0000\n"
      "WarnPause = dword:0\n"
      "Pause = dword:1\n"
      "NoExtended = dword:0\n");
  JobOptions job;
  job.loadConfiguration();
  EXPECT_EQ(job.excludeSpecsAdd, (SpecList{"*.bak", "tmp/*"}));
  EXPECT_TRUE(job.includeSpecsExtract.empty());
  EXPECT_EQ(job.listChar, '+');
  EXPECT_EQ(job.optionChar, '-');   // an empty text is not a character
  EXPECT_EQ(job.level, 9);
  // The dword 0xFFFFFFFE has its top bit set and must come back as the signed number -2.
  EXPECT_EQ(job.attributeMaskExtract, -2);
  EXPECT_EQ(job.afterDate, 0x25BF0000u);
  // Only AfterDate is stored, which gives 1; with both dates stored, the round trip below expects
  // 3.
  EXPECT_EQ(job.dateFilter, 1);
  // The store lists WarnPause first, so its order in the file does not decide: if Pause won, this
  // would be 1.
  EXPECT_EQ(job.console.warningPause, 0);   // "WarnPause" is read after "Pause"
  // The number is taken as stored, not inverted, although the value's name begins with No.
  EXPECT_EQ(job.extendedAttributes, 0);
  EXPECT_EQ(job.sfxType, 3);        // not stored: the default stands
}

TEST_F(ConfigStoreTest, ASavedRecordLoadsBackUnchanged) {
  JobOptions saved;
  // Saving writes nothing unless an option was given, as NothingIsSavedWithoutAnOption shows.
  saved.optionCount = 1;
  saved.excludeSpecsAdd = {"*.bak", "dir/*.o"};
  saved.includeSpecsAdd = {"*.c"};
  saved.listChar = '#';
  saved.optionChar = '+';
  // The fields get 100, 101 and so on, far outside their usual values, so neither saving nor
  // loading may limit a number to its range.
  int next = 100;
  // Every number gets a value of its own, so a swapped pair shows.
  for (int* field : {&saved.compat204, &saved.addModeDefault, &saved.skipAttributes,
                     &saved.commentMode, &saved.level, &saved.directoryDefault,
                     &saved.extractModeDefault, &saved.headerComment, &saved.console.dateOrder,
                     &saved.clock24, &saved.attributeMaskAdd, &saved.attributeMaskExtract,
                     &saved.moreAdd, &saved.moreExtract, &saved.moreView, &saved.move,
                     &saved.nameType, &saved.extendedAttributes, &saved.noFix,
                     &saved.noZipExtension, &saved.overwriteMode, &saved.passwordGiven,
                     &saved.pathMode, &saved.console.warningPause, &saved.recurse, &saved.sfxType,
                     &saved.shortNameStyle, &saved.console.silent, &saved.sortAdd, &saved.sortExtract,
                     &saved.sortView, &saved.storedTimes, &saved.testModeDefault,
                     &saved.viewMode, &saved.volumeLabelsAdd, &saved.volumeLabelsExtract,
                     &saved.zipDateMode})
    *field = next++;
  saved.afterDate = 0x25BF0000u;
  saved.beforeDate = 0x26210000u;
  saved.saveConfiguration();

  JobOptions loaded;
  loaded.loadConfiguration();
  EXPECT_EQ(loaded.excludeSpecsAdd, saved.excludeSpecsAdd);
  EXPECT_EQ(loaded.includeSpecsAdd, saved.includeSpecsAdd);
  EXPECT_TRUE(loaded.excludeSpecsExtract.empty());
  EXPECT_EQ(loaded.listChar, '#');
  EXPECT_EQ(loaded.optionChar, '+');
  EXPECT_EQ(loaded.afterDate, saved.afterDate);
  EXPECT_EQ(loaded.beforeDate, saved.beforeDate);
  // The test never sets a filter in saved; loading derives it from the two stored dates.
  EXPECT_EQ(loaded.dateFilter, 3);
  next = 100;
  // This list must keep the order of the one above, since each field is checked against its
  // position: level is fifth in both, so 104.
  for (int* field : {&loaded.compat204, &loaded.addModeDefault, &loaded.skipAttributes,
                     &loaded.commentMode, &loaded.level, &loaded.directoryDefault,
                     &loaded.extractModeDefault, &loaded.headerComment, &loaded.console.dateOrder,
                     &loaded.clock24, &loaded.attributeMaskAdd, &loaded.attributeMaskExtract,
                     &loaded.moreAdd, &loaded.moreExtract, &loaded.moreView, &loaded.move,
                     &loaded.nameType, &loaded.extendedAttributes, &loaded.noFix,
                     &loaded.noZipExtension, &loaded.overwriteMode, &loaded.passwordGiven,
                     &loaded.pathMode, &loaded.console.warningPause, &loaded.recurse, &loaded.sfxType,
                     &loaded.shortNameStyle, &loaded.console.silent, &loaded.sortAdd,
                     &loaded.sortExtract, &loaded.sortView, &loaded.storedTimes,
                     &loaded.testModeDefault, &loaded.viewMode, &loaded.volumeLabelsAdd,
                     &loaded.volumeLabelsExtract, &loaded.zipDateMode})
    EXPECT_EQ(*field, next++);
}

TEST_F(ConfigStoreTest, NothingIsSavedWithoutAnOption) {
  JobOptions job;
  job.level = 9;
  job.saveConfiguration();
  EXPECT_FALSE(storeExists());
}

TEST(ConfigTexts, DatesInEachOrderAndTheDefaultExtractMask) {
  JobOptions job;
  EXPECT_EQ(job.attributeText(job.attributeMaskExtract), "Read-Only, Hidden, System");
  // Years count from 1980 in the top seven bits, then come four bits of month and five of day: 18,
  // 12 and 31. The low 16 bits, the time, stay 0.
  const uint32_t newYearsEve1998 = (18u << 25) | (12u << 21) | (31u << 16);
  EXPECT_EQ(formatDosDate(newYearsEve1998, 3, '.'), "31.12.1998");
  EXPECT_EQ(formatDosDate(newYearsEve1998, 2, '/'), "12/31/1998");
  EXPECT_EQ(formatDosDate(newYearsEve1998, 4, '-'), "1998-12-31");
  // Month 0 or above 12 and day 0 show as 1.
  EXPECT_EQ(formatDosDate(18u << 25, 2, '/'), "01/01/1998");
  // Month 13 fits in the four bits but is no month, and the day is 0, so both become 01.
  EXPECT_EQ(formatDosDate((18u << 25) | (13u << 21), 4, '-'), "1998-01-01");
}

}  // namespace
}  // namespace qarvo

// Command headers: which option lines appear for which settings. The tests
// run in the C locale, whose character set has no diamond for the option
// mark.
#include "cli/headers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/job_options.h"
#include "console/output.h"
#include "support/redirect.h"

namespace qarvo {
namespace {

using testing::Capture;

// Prints command headers from the global jobOptions into a Capture and compares the whole text, so
// an extra option line fails as surely as a lacking one. Each test starts from default options
// under the C locale and changes only what it is about. TearDown puts LC_ALL back, or removes it
// if it was not set.
class HeadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* locale = getenv("LC_ALL");
    // Copied at once, because the setenv below may invalidate the text getenv returned.
    if (locale) savedLocale_ = locale;
    setenv("LC_ALL", "C", 1);
    jobOptions.resetDefaults();
    initOutput();
  }
  void TearDown() override {
    if (savedLocale_)
      setenv("LC_ALL", savedLocale_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> savedLocale_;
};

TEST_F(HeadersTest, AddHeaderNamesUnusualSettings) {
  jobOptions.command = Command::Add;
  // These are the attributes to leave out: 4 is the DOS system bit, so the header names the other
  // two.
  jobOptions.skipAttributes = 4;
  jobOptions.level = 9;
  jobOptions.preview = 1;
  Capture out;
  printAddHeader(true, "a.zip");
  endLine();
  EXPECT_EQ(out.text(),
            "* Including files with attributes: Read-Only, Hidden\n"
            "* Using compression level 9 - Maximum comp.\n"
            "* Using Preview Option\n"
            "\n"
            "Creating ZIP archive:  a.zip\n");
}

TEST_F(HeadersTest, DeleteHeaderLeavesOutTheAddLines) {
  jobOptions.command = Command::Delete;
  // Set so that a password line would show up if a delete printed one.
  jobOptions.passwordGiven = 1;
  Capture out;
  printAddHeader(false, "a.zip");
  endLine();
  EXPECT_EQ(out.text(), "\nDeleting members of ZIP archive:  a.zip\n");
}

TEST_F(HeadersTest, ExtractHeaderOptionsOnlyForTheFirstArchive) {
  jobOptions.command = Command::Extract;
  jobOptions.attributeMask = jobOptions.attributeMaskExtract;   // as configured for extract
  jobOptions.passwordGiven = 1;
  Capture out;
  printExtractHeader(true, "a.zip");
  endLine();
  printExtractHeader(false, "b.zip");
  endLine();
  EXPECT_EQ(out.text(),
            "* Decrypting Encrypted files\n\nExtracting files from ZIP file: a.zip\n"
            "\nExtracting files from ZIP file: b.zip\n");
}

TEST_F(HeadersTest, DateFilterLines) {
  jobOptions.dateFilter = 3;
  // The fields are years since 1980, month and day: 18, 12, 31 is 12/31/1998, and 20, 1, 2 below
  // is 01/02/2000.
  jobOptions.afterDate = (18u << 25) | (12u << 21) | (31u << 16);
  jobOptions.beforeDate = (20u << 25) | (1u << 21) | (2u << 16);
  Capture out;
  printDateFilterLines();
  EXPECT_EQ(out.text(), "* Files after date: 12/31/1998\n* Files before date: 01/02/2000\n");
}

}  // namespace
}  // namespace qarvo

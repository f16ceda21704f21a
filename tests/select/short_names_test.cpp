// OS/2 short names, their numbering, and the question asked when two files
// shorten to the same stored name.
#include "select/short_names.h"

#include "console/output.h"
#include "scan_fixture.h"
#include "support/redirect.h"

namespace qarvo::test {
namespace {

using Names = std::vector<std::string>;

// Each path component is shortened by itself to eight characters and an extension of three, taken
// after the last dot, so "tar" disappears from the first name. Spaces become '_', and other
// characters that are not allowed become '!'.
TEST(ShortNames, Os2Form) {
  struct Case {
    const char* name;
    uint32_t attributes;
    const char* shortName;
  } cases[] = {
      {"my file.tar.gz", 0x20, "MY_FILE.GZ"},
      {"verylongname.text", 0x20, "VERYLONG.TEX"},
      {"a[1].txt", 0x20, "A!1!.TXT"},
      {"long directory/x=y;z,w.html", 0x20, "LONG_DIR/X!Y!Z!W.HTM"},
      {"sub dir/", kAttrDirectory, "SUB_DIR/"},
  };
  for (const Case& c : cases) EXPECT_EQ(os2ShortName(c.name, c.attributes), c.shortName) << c.name;
}

// The number at the end of the base name goes up by one, or a 1 is added. A number that grows
// takes the place of a letter (FOO9 to FO10), as does a 1 added to a full eight characters. 99999
// has no letter to give up and gets longer. In X.B/C the dot belongs to the directory, so it
// starts no extension.
TEST(ShortNames, Numbering) {
  struct Case {
    const char* name;
    const char* next;
  } cases[] = {
      {"FOO.TXT", "FOO1.TXT"},        {"FOO1.TXT", "FOO2.TXT"},
      {"FOO9.TXT", "FO10.TXT"},       {"F0099.TXT", "F0100.TXT"},
      {"NOEXT", "NOEXT1"},            {"VERYLONG.TEX", "VERYLON1.TEX"},
      {"DIR/", "DIR1/"},              {"X.B/C", "X.B/C1"},
      {"99999", "100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(incrementShortName(c.name), c.next) << c.name;
}

// Three files in different directories that all shorten to MY_FILE.TXT, so one scan has two
// clashes.
class ClashTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    initOutput();
    for (const char* d : {"d1", "d2", "d3"}) touch(std::string(d) + "/my file.txt");
    jobOptions.shortNames = true;
    jobOptions.shortNameStyle = 1;
  }

  Names scanAnswering(const std::string& keys, std::string* out, std::string* err) {
    testing::StdinFeed feed(keys);
    testing::Capture capturedErr(2);
    testing::Capture capturedOut(1);
    Names names = scan({"d1/my file.txt", "d2/my file.txt", "d3/my file.txt"});
    // Pending output must be flushed before the captured texts are read.
    flushOutput();
    *out = capturedOut.text();
    *err = capturedErr.text();
    return names;
  }
};

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ClashTest, AnswersToTheQuestion) {
  // 'y' and 'r' store the file under the next number, 'n' drops it, and 'a' and 'v' settle the
  // later clashes the same way without asking. The '?' is passed over: no echo and no second
  // question.
  struct Case {
    std::string keys;
    Names expected;
    size_t questions;
    std::string echo;
  } cases[] = {
      {"y?y", {"MY_FILE.TXT", "MY_FILE1.TXT", "MY_FILE2.TXT"}, 2, "y\ny\n"},
      {"nn", {"MY_FILE.TXT"}, 2, "n\nn\n"},
      {"a", {"MY_FILE.TXT", "MY_FILE1.TXT", "MY_FILE2.TXT"}, 1, "a\n"},
      {"v", {"MY_FILE.TXT"}, 1, "v\n"},
      {"rn", {"MY_FILE.TXT", "MY_FILE1.TXT"}, 2, "\nn\n"},
  };
  for (const Case& c : cases) {
    resetShortNameClashes();
    setExitCode(0);
    std::string out, err;
    EXPECT_EQ(scanAnswering(c.keys, &out, &err), c.expected) << c.keys;
    EXPECT_EQ(countOf(err, "QARVO: (W24) Warning! file: MY_FILE.TXT short name already exists."),
              c.questions)
        << err;
    EXPECT_EQ(out, c.echo) << c.keys;
    EXPECT_EQ(exitCode(), 1) << "a question is a warning";
  }
}

TEST_F(ClashTest, EscEndsTheRunQuietly) {
  // Esc ends the process, so the scan runs in a death test's child.
  auto answerEsc = [this] {
    std::string out, err;
    scanAnswering("\x1b", &out, &err);
  };
  EXPECT_EXIT(answerEsc(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClashTest, WithoutShortNamesTheSecondFileIsDropped) {
  jobOptions.shortNames = false;
  std::string out, err;
  // No keys are supplied, because this clash asks no question.
  EXPECT_EQ(scanAnswering("", &out, &err), Names{"my file.txt"});
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace qarvo::test

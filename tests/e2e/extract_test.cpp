// Extraction end to end: archives written by other tools (kept as fixtures)
// extract byte for byte with their modification times and test clean;
// damaged, encrypted and hostile archives give their warnings and never
// write outside the destination.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

// The files in the archives that other tools wrote
// (support/make_peer_fixtures.py makes them from the same files), all with
// this modification time.
const std::time_t kStamp = utcTime(2020, 5, 6, 7, 8, 10);

class ExtractTest : public QarvoTest {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of a text member\n";
    files_ = {{"a.txt", text}, {"bin.dat", randomBytes<std::string>(3000, 7)}, {"empty.txt", ""}, {"one", "x"}};
  }

  void expectExtracted(const std::string& out) {
    for (const auto& [name, bytes] : files_) {
      ASSERT_TRUE(dir.exists(out + "/" + name)) << name;
      EXPECT_EQ(dir.read(out + "/" + name), bytes) << name;
      EXPECT_LE(std::abs(dir.mtime(out + "/" + name) - kStamp), 2) << name;
    }
  }

  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(ExtractTest, ArchivesOfOtherToolsExtractByteForByteAndTestClean) {
  struct Case {
    std::string fixture, password;
  } cases[] = {
      {"extract-zip-0.zip", ""},
      {"extract-zip-1.zip", ""},
      {"extract-zip-9.zip", ""},
      {"extract-zip-6-secret.zip", "secret"},
      {"extract-7zz-deflate.zip", ""},
      {"extract-7zz-deflate64.zip", ""},
      {"extract-7zz-stored.zip", ""},
      {"extract-7zz-zipcrypto-secret.zip", "secret"},
      {"extract-bsdtar.zip", ""},
      {"extract-python.zip", ""},
      // Written to a stream that cannot seek: every member carries a data
      // descriptor.
      {"extract-python-descriptors.zip", ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    place("t.zip", c.fixture);
    std::string out = "out" + std::to_string(index++);
    dir.makeDir(out);   // the destination must exist unless paths are restored
    std::vector<std::string> args = {"-extract", "t.zip", out + "/"};
    std::vector<std::string> test = {"-test", "t.zip"};
    if (!c.password.empty()) {
      args.insert(args.begin(), "-password=" + c.password);
      test.insert(test.begin(), "-password=" + c.password);
    }
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r;
    expectExtracted(out);
    RunResult t = run(test);
    EXPECT_EQ(t.exitCode, 0) << t;
    EXPECT_THAT(t.out, HasSubstr("passed")) << t;
  }
}

TEST_F(ExtractTest, DamagedDataFailsTheCrcCheck) {
  place("bad.zip", "damaged-crc.zip");  // a bit of m.txt's stored data flipped
  RunResult r = run({"-test", "bad.zip"});
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_THAT(r.err, HasSubstr("QARVO: (W4) Warning! file fails CRC check ")) << r;
  // A run whose only member fails has done nothing.
  RunResult only = run({"-test", "bad.zip", "m.txt"});
  EXPECT_EQ(only.exitCode, 9) << only;
}

TEST_F(ExtractTest, EncryptedMembersNeedTheRightPassword) {
  place("e.zip", "extract-zip-right.zip");  // a.txt and one, password "right"
  RunResult none = run({"-test", "e.zip"});
  EXPECT_THAT(none.err, HasSubstr("QARVO: (W13) Warning! Skipping encrypted file: a.txt")) << none;
  EXPECT_THAT(none.err, HasSubstr("(E9) No file(s) found")) << none;   // nothing was done
  RunResult wrong = run({"-password=wrong", "-test", "e.zip"});
  EXPECT_EQ(wrong.exitCode, 9) << wrong;
  EXPECT_THAT(wrong.err, HasSubstr("QARVO: (W20) Warning! Incorrect password for file: a.txt")) << wrong;
  // Asked once for the run, on standard input.
  dir.makeDir("out");
  RunResult asked = run({"-password", "-extract", "e.zip", "out/"}, {.input = "right\n"});
  EXPECT_EQ(asked.exitCode, 0) << asked;
  EXPECT_EQ(dir.read("out/a.txt"), files_[0].second);
}

TEST_F(ExtractTest, ConsoleShowsMembersEvenWhenSilentAndPrintAppends) {
  place("c.zip", "console.zip");
  RunResult shown = run({"-console", "-silent", "c.zip"});
  EXPECT_EQ(shown.exitCode, 0) << shown;
  EXPECT_EQ(shown.out, "first line\nsecond line\n") << shown;   // silent again after the member
  dir.write("printer.out", "before\n");
  RunResult printed = run({"-print=printer.out", "c.zip"});
  EXPECT_EQ(printed.exitCode, 0) << printed;
  EXPECT_THAT(printed.out, HasSubstr("<to printer.out>")) << printed;
  EXPECT_EQ(dir.read("printer.out"), "before\nfirst line\nsecond line\n");
}

// Sizes in the directory that disagree with the data: output is clipped at
// the declared size, and missing bytes show as a CRC failure, never as
// bytes from elsewhere.
TEST_F(ExtractTest, DeclaredSizesBoundTheOutput) {
  // m.txt holds "0123456789" 100 times; its central record says 500 bytes
  // in the one, 1500 in the other.
  place("small.zip", "size-small.zip");
  place("large.zip", "size-large.zip");
  for (const char* name : {"small", "large"}) {
    std::string out = std::string("out_") + name;
    dir.makeDir(out);
    RunResult r = run({"-extract", std::string(name) + ".zip", out + "/"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_THAT(r.err, HasSubstr("(W4) Warning! file fails CRC check")) << r;
    std::string data = dir.read(out + "/m.txt");
    EXPECT_EQ(data.size(), name == std::string("small") ? 500u : 1000u) << name;
    std::string original;
    for (int i = 0; i < 100; ++i) original += "0123456789";
    EXPECT_EQ(data, original.substr(0, data.size())) << name;
  }
}

TEST_F(ExtractTest, HostileNamesAreNeverWrittenOutsideTheDestination) {
  // Members ../evil1.txt, /tmp/qarvo-evil2.txt, c:evil3.txt,
  // a/../../evil4.txt, ok/fine.txt and ..\evil5.txt, each holding "x".
  place("h.zip", "hostile-names.zip");
  dir.makeDir("dest");
  RunResult r = run({"-extract", "-directories", "-overwrite", "h.zip", "dest/"});
  EXPECT_THAT(r.err, HasSubstr("(W2) Warning! illegal path or drive specified: ")) << r;
  EXPECT_EQ(dir.read("dest/ok/fine.txt"), "x") << r;
  EXPECT_EQ(dir.list("dest"), (std::vector<std::string>{"ok/", "ok/fine.txt"})) << r;
  EXPECT_FALSE(dir.exists("evil1.txt"));
  EXPECT_FALSE(dir.exists("evil4.txt"));
  EXPECT_FALSE(dir.exists("evil5.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/qarvo-evil2.txt"));
}

}  // namespace
}  // namespace qarvo::test

// Archives as other tools leave them: named with another extension (a Java
// archive), without any (a self-extractor: a program with an archive behind
// it), and with a version-needed field whose high byte holds the writer's
// host system. Each is listed, tested and extracted, and the files come out
// byte for byte as unzip extracts them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ForeignArchivesTest : public QarvoTest {
 protected:
  void SetUp() override {
    REQUIRE_PEER("zip");
    REQUIRE_PEER("unzip");
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    dir.write("src/META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
    dir.write("src/text.txt", text);
    dir.write("src/data.bin", randomBytes<std::string>(5000, 3));
  }

  RunResult shell(const std::string& script) { return runProgram("/bin/sh", {"-c", script}, {.cwd = dir / "src"}); }
};

TEST_F(ForeignArchivesTest, ArchivesOfOtherKindsReadAsUnzipReadsThem) {
  const std::string files = "META-INF/MANIFEST.MF text.txt data.bin";
  struct Case {
    std::string archive, script;
  } cases[] = {
      {"app.jar", "zip -q -X ../app.jar " + files},
      // A program in front of the archive, its offsets adjusted (zip -A).
      {"setup", "head -c 3000 /bin/sh > ../setup && zip -q -X ../tail.zip " + files +
                    " && cat ../tail.zip >> ../setup && zip -q -A ../setup"},
      // Version needed 2.0 with host 3 (Unix) in the high byte, in both the
      // local and the central headers.
      {"host.zip", "zip -q -X ../host.zip " + files +
                       " && python3 -c \"import struct\n"
                       "d=bytearray(open('../host.zip','rb').read())\n"
                       "for sig, at in ((b'PK\\x03\\x04', 4), (b'PK\\x01\\x02', 6)):\n"
                       "  i=d.find(sig)\n"
                       "  while i >= 0:\n"
                       "    d[i+at:i+at+2]=struct.pack('<H', 0x0314); i=d.find(sig, i+4)\n"
                       "open('../host.zip','wb').write(d)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ASSERT_EQ(shell(c.script).exitCode, 0);
    ASSERT_EQ(runProgram("unzip", {"-qt", c.archive}, {.cwd = dir.path()}).exitCode, 0);

    RunResult listed = run({c.archive});
    EXPECT_EQ(listed.exitCode, 0) << listed;
    for (const char* name : {"META-INF/MANIFEST.MF", "text.txt", "data.bin"})
      EXPECT_THAT(listed.out, HasSubstr(std::string(name) + "\n")) << listed;
    RunResult tested = run({"-test", c.archive});
    EXPECT_EQ(tested.exitCode, 0) << tested;
    EXPECT_THAT(tested.err, Not(HasSubstr("(W3)"))) << tested;

    std::string ours = "ours-" + c.archive + "/", theirs = "theirs-" + c.archive;
    RunResult extracted = run({"-extract", "-directories", c.archive, ours});
    EXPECT_EQ(extracted.exitCode, 0) << extracted;
    ASSERT_EQ(runProgram("unzip", {"-q", c.archive, "-d", theirs}, {.cwd = dir.path()}).exitCode, 0);
    EXPECT_EQ(dir.list(ours), dir.list(theirs));
    for (const std::string& file : dir.list(theirs)) {
      if (file.ends_with("/")) continue;
      EXPECT_EQ(dir.read(ours + file), dir.read(theirs + "/" + file)) << file;
    }
    EXPECT_FALSE(dir.exists(c.archive + ".zip"));
  }
}

// The host byte is no part of the version: "-view=details" shows 2.0, and a
// version above this program's (2.6 here) is still refused with W3.
TEST_F(ForeignArchivesTest, TheVersionNeededIsTheLowByte) {
  ASSERT_EQ(shell("zip -q -X ../v.zip text.txt data.bin && python3 -c \"import struct\n"
                  "d=bytearray(open('../v.zip','rb').read())\n"
                  "i=d.find(b'PK\\x01\\x02'); d[i+6:i+8]=struct.pack('<H', 0x0314)\n"
                  "i=d.find(b'PK\\x01\\x02', i+4); d[i+6:i+8]=struct.pack('<H', 0x031A)\n"
                  "open('../v.zip','wb').write(d)\"")
                .exitCode,
            0);
  RunResult details = run({"-view=details", "v.zip", "text.txt"});
  EXPECT_THAT(details.out, HasSubstr("Needed to extract: ZIP format 2.0 or later")) << details;
  RunResult tested = run({"-test", "v.zip"});
  EXPECT_EQ(tested.exitCode, 1) << tested;
  EXPECT_THAT(tested.err, HasSubstr("(W3) Warning! requires QARVO version 2.6 to extract: data.bin\n")) << tested;
  EXPECT_THAT(tested.out, HasSubstr("text.txt")) << tested;
}

}  // namespace
}  // namespace qarvo::test

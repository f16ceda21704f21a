// Extraction that neither loses nor exposes what is on disk: a member this
// build cannot decode leaves an existing file alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

class ExtractSafetyTest : public QarvoTest {
 protected:
  RunResult python(const std::string& script) { return runProgram("python3", {"-c", script}, {.cwd = dir.path()}); }
};

// The method field of the member x.txt is set in both headers after Python
// wrote it stored.
TEST_F(ExtractSafetyTest, MemberInAMethodWithoutDecoderLeavesAnExistingFileAlone) {
  struct Case {
    int method;
    const char* warning;
  } cases[] = {{3, "(W16) Warning! Can't extract reduced files x.txt"},
               {12, "(W18) Warning! Unknown compression method for file: x.txt"}};
  for (const Case& c : cases) {
    ASSERT_EQ(python("import zipfile, struct\n"
                     "zipfile.ZipFile('m.zip', 'w').writestr('x.txt', 'new data')\n"
                     "raw = bytearray(open('m.zip', 'rb').read())\n"
                     "struct.pack_into('<H', raw, 8, " + std::to_string(c.method) + ")\n"
                     "struct.pack_into('<H', raw, raw.rfind(b'PK\\x01\\x02') + 10, " + std::to_string(c.method) + ")\n"
                     "open('m.zip', 'wb').write(raw)\n")
                  .exitCode,
              0);
    dir.write("out/x.txt", "precious\n");
    RunResult r = run({"-extract", "-overwrite", "m.zip", "out/"});
    // Nothing was extracted: "No file(s) found".
    EXPECT_EQ(r.exitCode, 9) << r;
    EXPECT_THAT(r.err, HasSubstr(c.warning)) << r;
    EXPECT_EQ(dir.read("out/x.txt"), "precious\n") << c.method;
  }
}

}  // namespace
}  // namespace qarvo::test

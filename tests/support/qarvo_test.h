// The fixture of end-to-end tests: each test gets its own TempDir, and the
// program runs with that TempDir's work area as its working directory and
// its home as HOME, unless the options say otherwise. Runs of one test thus
// share the configuration the test stores, and no two tests share anything.
//
//   TEST_F(QarvoTest, ShowsVersion) {
//     RunResult r = run({"-version"});
//     EXPECT_THAT(r.out, HasSubstr("Version")) << r;
//   }
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty.h"
#include "support/tempdir.h"

namespace qarvo::test {

class QarvoTest : public TempDirTest {
 protected:
  RunResult run(const std::vector<std::string>& args, RunOptions options = {}) const;
  // The program on a pseudo-terminal; keep the session in a local variable:
  //   PtySession pty = runOnTerminal({"-extract", "a.zip"});
  PtySession runOnTerminal(const std::vector<std::string>& args, PtyOptions options = {}) const;
  // Writes the fixture tests/e2e/fixtures/<fixtureName>.b64, decoded, into
  // the work area as `archive`.
  void place(const std::string& archive, const std::string& fixtureName) const;
};

}  // namespace qarvo::test

// The end-to-end fixture: fills in the test's own directories.
#include "support/qarvo_test.h"

#include "support/fixtures.h"

namespace qarvo::test {

// An empty path counts as not given, so a test that sets only one still gets the other from its
// TempDir.
RunResult QarvoTest::run(const std::vector<std::string>& args, RunOptions options) const {
  if (options.cwd.empty()) options.cwd = dir.path();
  if (options.home.empty()) options.home = dir.home();
  return runQarvo(args, options);
}

// PtySession cannot be copied, so the return builds it directly in the caller's variable; a named
// local here would not compile.
PtySession QarvoTest::runOnTerminal(const std::vector<std::string>& args, PtyOptions options) const {
  if (options.cwd.empty()) options.cwd = dir.path();
  if (options.home.empty()) options.home = dir.home();
  return PtySession(QARVO_BINARY, args, options);
}

void QarvoTest::place(const std::string& archive, const std::string& fixtureName) const {
  dir.write(archive, fixture("e2e/fixtures/" + fixtureName + ".b64"));
}

}  // namespace qarvo::test

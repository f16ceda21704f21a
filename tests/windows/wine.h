// Running qarvo25.exe under Wine from a test. Every run uses the one Wine
// prefix of the test run (made by the wine_prefix fixture, see
// wine_prefix.sh), with Wine's own messages off and no display. The Unix
// side runs in a UTF-8 locale: Wine turns file names into UTF-16 through
// it, so names outside ASCII reach the program whole.
//
//   WineTest: RunResult r = runExe({"-add", "a.zip", "*.txt"});
#pragma once

#include <string>
#include <vector>

#include "support/qarvo_test.h"

namespace qarvo::test {

class WineTest : public QarvoTest {
 protected:
  // Keeps the prefix's wineserver and Wine's own background programs
  // running between the runs of a test. Those that a run starts would
  // otherwise hold the run's output pipes open until they end, long after
  // the program did; these are started with no pipes of ours and end a
  // minute after the last run (or when the wine_prefix fixture stops them).
  static void SetUpTestSuite();

  // The .exe in the work area (or options.cwd), standard input as given.
  RunResult runExe(const std::vector<std::string>& args, RunOptions options = {}) const;
  // A Windows program of the prefix (reg, cmd).
  RunResult runWine(const std::vector<std::string>& args, RunOptions options = {}) const;
  // The .exe run by a batch file under cmd, which sees the whole exit code
  // (a Unix parent sees only its low 8 bits); returns it, or -1.
  int fullExitCode(const std::vector<std::string>& args, RunResult* result) const;
  // The Linux build.
  RunResult runLinux(const std::vector<std::string>& args) const { return run(args); }
};

// Text as the Windows console writes it, with "\r\n" line breaks, in the
// Linux form.
std::string withoutCarriageReturns(std::string text);
// The Windows form of a Unix path (Wine's drive Z: is the Unix root).
std::string windowsPath(const std::string& path);
// The folder of X:, Wine's floppy drive in the test prefix.
std::string floppyFolder();

}  // namespace qarvo::test

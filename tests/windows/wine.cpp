// The Wine runner of the Windows tests (wine.h).
#include "windows/wine.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace qarvo::test {

namespace {

// The settings here replace any the caller put under the same names in options.env; work is the
// folder only when the caller chose none.
RunOptions underWine(RunOptions options, const std::filesystem::path& work) {
  if (options.cwd.empty()) options.cwd = work;
  options.env["WINEPREFIX"] = QARVO_WINE_PREFIX;
  options.env["WINEDEBUG"] = "-all";
  // An empty load order disables both DLLs, which keeps Wine from offering to install Mono and
  // Gecko in a fresh prefix.
  options.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  options.env["LC_ALL"] = "C.UTF-8";
  options.env["DISPLAY"] = std::nullopt;
  return options;
}

}  // namespace

void WineTest::SetUpTestSuite() {
  // A server that runs already (of the previous test) answers with an
  // error and stays.
  std::string environment = std::string("WINEPREFIX='") + QARVO_WINE_PREFIX + "' WINEDEBUG=-all ";
  std::string quiet = " </dev/null >/dev/null 2>&1";
  std::system((environment + "wineserver --persistent=60" + quiet).c_str());
  // The command itself does nothing; starting it brings up Wine's background programs with the
  // redirections above.
  std::system((environment + "wine cmd /c rem" + quiet).c_str());
}

RunResult WineTest::runExe(const std::vector<std::string>& args, RunOptions options) const {
  std::vector<std::string> all = {QARVO_WINDOWS_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return runWine(all, std::move(options));
}

RunResult WineTest::runWine(const std::vector<std::string>& args, RunOptions options) const {
  return runProgram("wine", args, underWine(std::move(options), dir.path()));
}

// The batch file prints the code as text, which is then parsed from the output. Arguments are only
// wrapped in quotes, so they must hold no quote or percent sign.
int WineTest::fullExitCode(const std::vector<std::string>& args, RunResult* result) const {
  std::string line = "@\"" + windowsPath(QARVO_WINDOWS_EXE) + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  // Not "exit.bat": cmd would take that for its own exit command.
  dir.write("status.bat", line + " <nul\r\n@echo exit=%errorlevel%\r\n");
  *result = runWine({"cmd", "/c", "status.bat"});
  std::smatch match;
  std::string out = result->out;
  // cmd prints the code as a signed 32-bit number, hence the optional minus: 0xC0000005 appears as
  // -1073741819.
  if (!std::regex_search(out, match, std::regex("exit=(-?[0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Expects an absolute path: "/tmp/a.txt" becomes "Z:\tmp\a.txt".
std::string windowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string floppyFolder() { return QARVO_WINE_FLOPPY; }

}  // namespace qarvo::test

// Helpers for tests that run other tools as peers.
#include "support/peers.h"

#include <cstdlib>
#include <vector>

#include "support/process.h"

namespace qarvo::test {

// Looks for peer tools with the shell's command -v and has three of them test an archive, each
// judged by its exit code alone.
bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void expectPeersTestClean(const std::filesystem::path& folder, const std::string& archive) {
  // testzip gives None when it finds no bad member, so the Python peer then exits with 0,
  // otherwise with 1.
  const std::vector<std::vector<std::string>> peers = {
      {"unzip", "-t", archive},
      {kSevenZip, "t", archive},
      {"python3", "-c",
       "import zipfile,sys; z=zipfile.ZipFile('" + archive + "'); sys.exit(z.testzip() is not None)"},
  };
  for (const auto& peer : peers) {
    RunResult r = runProgram(peer[0], {peer.begin() + 1, peer.end()}, {.cwd = folder});
    EXPECT_EQ(r.exitCode, 0) << r;
  }
}

}  // namespace qarvo::test

// Fuzz target for the whole extract path: the input is an archive, which
// is opened, loaded and tested member by member (every decoder, the
// decryption with a fixed password, the CRC check), as "-test" would. A
// run that ends with an error or a damaged-archive report comes back here
// as an exception (so everything on the way is released) instead of ending
// the process. Output is silenced; nothing is written.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/output.h"
#include "console/settings.h"
#include "extract/extract.h"
#include "platform/platform.h"
#include "zip/zip_archive.h"

namespace {

struct RunEnded {};

[[noreturn]] void endRun(int) { throw RunEnded{}; }

std::string archivePath() {
  static const std::string path = "/dev/shm/qarvo-fuzz-extract-" + std::to_string(getpid()) + ".zip";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = archivePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  qarvo::setExitHook(endRun);
  static qarvo::ConsoleSettings quiet{.silent = 1};
  qarvo::useConsoleSettings(&quiet);
  qarvo::ExtractSettings settings;
  settings.command = qarvo::Command::Test;
  settings.passwordGiven = true;
  settings.password = "password";
  qarvo::deleteZipArchive();
  qarvo::ZipArchive& archive = qarvo::zipArchive();
  archive.configure({.mustExist = true});
  archive.setArchiveName(path, {});
  try {
    while (archive.openArchive()) {
      archive.readEndRecord();
      qarvo::extractMembers(archive, settings);
      archive.closeArchive();
    }
  } catch (const RunEnded&) {
  }
  qarvo::zipArchive().release();
  qarvo::deleteZipArchive();
  std::remove(path.c_str());
  return 0;
}

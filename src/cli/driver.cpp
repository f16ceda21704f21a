// The driver builds the run's global objects, has the command line parsed,
// and runs exactly one command. Commands that need no archive run and end
// the process; the others go through the file lists and the archive loop.
#include "cli/driver.h"

#include <cstdlib>
#include <string>

#include "cli/job_options.h"
#include "cli/parser.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "platform/platform.h"
#include "select/wildcard.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

void exitCleanup() {
  deleteConsoleIo();
  deleteZipArchive();
}

// A command whose code has not been written yet ends the run plainly rather
// than pretending to succeed.
[[noreturn]] void notAvailable(const char* what) {
  flushOutput();
  std::string message(kLineBreak);
  message += "QARVO: ";
  message += what;
  message += " is not available in this build";
  message += kLineBreak;
  errorText(message);
  exitProcess(99);
}

void runCommandWithoutArchive() {
  switch (jobOptions.command) {
    case 10: notAvailable("The help command");
    case 17: notAvailable("The configuration command");
    case 18: notAvailable("The default command");
    case 20:
      printLine("Version 2.50");
      exitProgram(jobOptions.versionExitCode);
    case 21: notAvailable("The fix command");
    case 22: notAvailable("The self-extractor type listing");
  }
}

// Adds the configured lists to the selection; an empty include list selects
// everything, except for a delete, which must name what it deletes.
void completeFileLists() {
  FileSpecList& selection = zipArchive().selection();
  for (const std::string& spec : jobOptions.includeSpecs) {
    if (!spec.empty() && spec[0] == jobOptions.listChar)
      readListFile(spec.c_str() + 1, false);
    else
      selection.addInclude(spec);
  }
  for (const std::string& spec : jobOptions.excludeSpecs) {
    if (!spec.empty() && spec[0] == jobOptions.listChar)
      readListFile(spec.c_str() + 1, true);
    else
      selection.addExclude(spec);
  }
  if (selection.includeCount() == 0) {
    if (jobOptions.command == 7) fatalError(10, nullptr, 0);
    selection.addInclude("*.*");
  }
}

// A run without a command lists the archive, unless a header, comment or
// self-extractor option turns it into the command that acts on them.
void chooseDefaultCommand() {
  if (jobOptions.encode) notAvailable("Encoding");
  if (jobOptions.decode) notAvailable("Decoding");
  if (jobOptions.headerComment)
    jobOptions.command = 14;
  else if (jobOptions.commentMode != 0)
    jobOptions.command = 16;
  else if (jobOptions.makeSfx)
    jobOptions.command = 15;
  else if (!jobOptions.more)
    setPaging(jobOptions.moreView != 0);
}

}  // namespace

void startUp(const char*) {
  atexit(exitCleanup);
  installInterruptHandler();
  installInterruptReporting();
  setPreviewFlag(&jobOptions.preview);
  setNameMatcher(wildcardMatch);
  createConsoleIo();
  createZipArchive();
  initOutput();
  jobOptions.loadConfiguration();
}

void dispatch(const char*) {
  runCommandWithoutArchive();
  completeFileLists();
  if (jobOptions.command == 0) chooseDefaultCommand();
  if (jobOptions.decode) notAvailable("Decoding");
  notAvailable("Reading and writing archives");
}

void exitProgram(int code) {
  flushOutput();
  exitProcess(code);
}

void runProgram(int, char** argv) {
  startUp(argv[0]);
  parseCommandLine(argv + 1);
  flushOutput();
  setPaging(jobOptions.more != 0);
  dispatch(argv[0]);
  exitProgram(exitCode());
}

}  // namespace qarvo

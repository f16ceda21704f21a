// The driver builds the run's global objects, has the command line parsed,
// and runs exactly one command. Commands that need no archive run and end
// the process; the others go through the file lists and the archive loop.
#include "cli/driver.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/command_settings.h"
#include "cli/configuration.h"
#include "cli/headers.h"
#include "cli/help.h"
#include "cli/job_options.h"
#include "cli/parser.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/settings.h"
#include "extract/extract.h"
#include "listing/list_members.h"
#include "platform/platform.h"
#include "platform/wildcard.h"
#include "select/update.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

void exitCleanup() {
  deleteConsoleIo();
  deleteZipArchive();
}

void runCommandWithoutArchive() {
  switch (jobOptions.command) {
    case 10:
      showHelp();
      exitProgram(exitCode());
    case 17:
      runConfigurationCommand();
      exitProgram(exitCode());
    case 18:
      runDefaultCommand();
      exitProgram(exitCode());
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
  FileSpecList& selection = fileSelection();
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

bool isAddFamily(int command) {
  switch (command) {
    case 1: case 3: case 4: case 5: case 7: case 14: case 15: case 16: return true;
    default: return false;
  }
}

bool isViewCommand(int command) { return command == 0 || command == 8; }

bool endsWithNoCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         compareNoCase(text.substr(text.size() - ending.size()), ending, ending.size()) == 0;
}

// Command 15 without -namesfx writes the self-extractor beside the archive:
// its ".zip" or ".exe" becomes ".exe", any other name gains ".exe".
void nameSelfExtractor(ZipArchive& archive) {
  if (jobOptions.command != 15 || !archive.sfxName().empty()) return;
  const std::string& name = archive.name();
  if (endsWithNoCase(name, ".zip") || endsWithNoCase(name, ".exe"))
    archive.setSfxName(replaceExtension(name, "exe"));
  else
    archive.setSfxName(name + ".exe");
}

void printCommandHeader(ZipArchive& archive, bool firstArchive) {
  int command = jobOptions.command;
  if (isViewCommand(command))
    printViewHeader(archive.headerName());
  else if (isAddFamily(command))
    printAddHeader(archive.isNew() || (command == 15 && fileAccessible(archive.sfxName(), 0) != 0),
                   archive.headerName());
  else
    printExtractHeader(firstArchive, archive.headerName());
}

// Runs the command on the loaded archive and returns the count it reports.
// A new archive on a removable drive spans by itself, and one behind a stub
// that cannot read a spanned set never does.
int runArchiveCommand(ZipArchive& archive, ExtractSettings& extractSettings) {
  int command = jobOptions.command;
  if (isViewCommand(command)) {
    if (command == 0 && jobOptions.sortGiven) jobOptions.sortView = jobOptions.sortKey;
    return listMembers(archive, viewSettingsFor(jobOptions));
  }
  if (isAddFamily(command)) {
    if (std::optional<bool> spans = archive.newArchiveSpans()) jobOptions.span = *spans ? 1 : 0;
    UpdateSettings settings = updateSettingsFor(jobOptions);
    return static_cast<int>(runUpdate(archive, fileSelection(), settings));
  }
  return static_cast<int>(extractMembers(archive, extractSettings));
}

// Each archive the name stands for, in turn; a run that found nothing to
// work on ends with "Nothing to do!" when it writes, "No file(s) found"
// when it reads.
void runArchiveLoop() {
  ZipArchive& archive = zipArchive();
  int command = jobOptions.command;
  archive.configure(archiveSettingsFor(jobOptions));
  // Only the add family writes; the preview option means nothing to the
  // other commands.
  if (!isAddFamily(command)) jobOptions.preview = 0;
  // One for every archive of the run: an overwrite answer of All or neVer
  // holds for the archives that follow.
  ExtractSettings extractSettings = extractSettingsFor(jobOptions);
  long total = 0;
  bool firstArchive = true;
  while (archive.openArchive()) {
    nameSelfExtractor(archive);
    if (firstArchive && command != 14 && command != 15) printDateFilterLines();
    printCommandHeader(archive, firstArchive);
    archive.readEndRecord();
    archive.printArchiveComment();
    total += runArchiveCommand(archive, extractSettings);
    archive.closeArchive();
    firstArchive = false;
    if (jobOptions.encode) notAvailable("Encoding");
  }
  fileSelection().releaseIncludes();
  if (total == 0 || (total == 1 && command == 7)) fatalError(modifiesArchive(command) ? 8 : 9, nullptr, 0);
}

void releaseArchive() { zipArchive().release(); }

}  // namespace

void startUp() {
  atexit(exitCleanup);
  installInterruptHandler();
  installInterruptReporting();
  setPreviewFlag(&jobOptions.preview);
  useConsoleSettings(&jobOptions.console);
  setNameMatcher(wildcardMatch);
  createConsoleIo();
  createZipArchive();
  setErrorCleanup(releaseArchive);
  setHelpScreen(showHelp);
  initOutput();
  jobOptions.loadConfiguration();
}

void dispatch() {
  runCommandWithoutArchive();
  completeFileLists();
  if (jobOptions.command == 0) chooseDefaultCommand();
  if (jobOptions.decode) notAvailable("Decoding");
  runArchiveLoop();
}

void exitProgram(int code) {
  flushOutput();
  exitProcess(code);
}

void runProgram(char** argv) {
  startUp();
  parseCommandLine(argv + 1);
  flushOutput();
  setPaging(jobOptions.more != 0);
  dispatch();
  exitProgram(exitCode());
}

}  // namespace qarvo

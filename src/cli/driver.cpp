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
#include "convert/format_converter.h"
#include "convert/uu_codec.h"
#include "extract/extract.h"
#include "listing/list_members.h"
#include "platform/platform.h"
#include "platform/wildcard.h"
#include "repair/repair.h"
#include "select/update.h"
#include "sfx/sfx_types.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// One for the run: an overwrite answer of All or neVer holds for every file
// the conversions write.
ConvertSettings& convertSettings() {
  static ConvertSettings settings = convertSettingsFor(jobOptions);
  return settings;
}

void exitCleanup() {
  deleteConsoleIo();
  deleteZipArchive();
}

// The fix command: the archive named is rebuilt into a new one. A run that
// recovered nothing ends as every run that found nothing to work on.
[[noreturn]] void runFixCommand() {
  ZipArchive& archive = zipArchive();
  archive.configure(archiveSettingsFor(jobOptions));
  bool nothingRecovered = false;
  if (!fixArchive(archive, repairSettingsFor(jobOptions), nullptr, &nothingRecovered) && nothingRecovered)
    fatalError(Fatal::NoFilesFound, nullptr);
  exitProgram(exitCode());
}

void runCommandWithoutArchive() {
  switch (jobOptions.command) {
    case Command::Help:
      showHelp();
      exitProgram(exitCode());
    case Command::Configuration:
      runConfigurationCommand();
      exitProgram(exitCode());
    case Command::Default:
      runDefaultCommand();
      exitProgram(exitCode());
    case Command::Version:
      printLine("Version 2.50");
      exitProgram(jobOptions.versionExitCode);
    case Command::Fix: runFixCommand();
    case Command::ListSfxTypes:
      listSfxTypes(jobOptions);
      exitProgram(exitCode());
    default: return;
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
    if (jobOptions.command == Command::Delete) fatalError(Fatal::NoFilesToDelete, nullptr);
    selection.addInclude("*.*");
  }
}

// A file named as the archive that is one of the converted formats is
// decoded instead of being opened, as -decode asks.
void probeArchiveFormat() {
  FormatConverter probe(DecodeMode::Extract, zipArchive().givenName(), convertSettings());
  SourceFormat format = probe.detect();
  if (format != SourceFormat::None && format != SourceFormat::Zip) jobOptions.decode = 1;
}

// Writes the file UU-encoded beside itself and ends the run.
[[noreturn]] void encodeFile(const std::string& path) {
  UuEncoder encoder(convertSettings());
  encoder.showStart(path);
  if (encoder.encode(path) != 0) fatalError(Fatal::EncodeFailed, nullptr);
  encoder.showResult();
  exitProgram(exitCode());
}

// Detects, decodes and lists; any failure ends the run.
void runConversion(FormatConverter& converter) {
  if (converter.detect() == SourceFormat::None) fatalError(Fatal::UnknownFormat, nullptr);
  if (std::optional<Fatal> error = converter.convert()) fatalError(*error, nullptr);
  converter.listResults();
}

bool yieldsOneFile(SourceFormat format) { return format != SourceFormat::Tar; }

// The command given with an encoded or foreign file: the file is decoded
// (only listed for a view), and when what came out is a ZIP archive the
// command goes on with it; a tar inside a gzip file is unpacked in turn.
// Returns only when the command is to go on.
void decodeForCommand() {
  DecodeMode mode = jobOptions.viewGiven ? DecodeMode::List : DecodeMode::Extract;
  FormatConverter converter(mode, zipArchive().givenName(), convertSettings());
  runConversion(converter);
  ConvertedFile first;
  if (!yieldsOneFile(converter.format()) || !converter.nextResult(&first, true)) exitProgram(exitCode());
  if (FormatConverter::isZipFile(first.name)) {
    zipArchive().setArchiveName(first.name, nameRulesFor(jobOptions, true));
    return;
  }
  FormatConverter inner(mode, first.name, convertSettings());
  if (inner.detect() == SourceFormat::Tar) runConversion(inner);
  exitProgram(exitCode());
}

// A run without a command encodes the file with -encode and lists an
// encoded or foreign file; otherwise it lists the archive, unless a header,
// comment or self-extractor option turns it into the command that acts on
// them.
void chooseDefaultCommand() {
  if (jobOptions.encode) encodeFile(zipArchive().givenName());
  if (jobOptions.decode) {
    FormatConverter converter(DecodeMode::List, zipArchive().givenName(), convertSettings());
    runConversion(converter);
    exitProgram(exitCode());
  }
  if (jobOptions.headerComment)
    jobOptions.command = Command::Header;
  else if (jobOptions.commentMode != 0)
    jobOptions.command = Command::Comment;
  else if (jobOptions.makeSfx)
    jobOptions.command = Command::SfxFromArchive;
  else if (!jobOptions.more)
    setPaging(jobOptions.moreView != 0);
}

bool isAddFamily(Command command) {
  switch (command) {
    case Command::Add: case Command::Freshen: case Command::Update: case Command::Incremental:
    case Command::Delete: case Command::Header: case Command::SfxFromArchive: case Command::Comment:
      return true;
    default: return false;
  }
}

bool isViewCommand(Command command) { return command == Command::None || command == Command::View; }

bool endsWithNoCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         compareNoCase(text.substr(text.size() - ending.size()), ending, ending.size()) == 0;
}

// The self-extractor command without -namesfx writes the self-extractor beside the archive:
// its ".zip" or ".exe" becomes ".exe", any other name gains ".exe".
void nameSelfExtractor(ZipArchive& archive) {
  if (jobOptions.command != Command::SfxFromArchive || !archive.sfxName().empty()) return;
  const std::string& name = archive.name();
  if (endsWithNoCase(name, ".zip") || endsWithNoCase(name, ".exe"))
    archive.setSfxName(replaceExtension(name, "exe"));
  else
    archive.setSfxName(name + ".exe");
}

void printCommandHeader(ZipArchive& archive, bool firstArchive) {
  Command command = jobOptions.command;
  if (isViewCommand(command))
    printViewHeader(archive.headerName());
  else if (isAddFamily(command))
    printAddHeader(archive.isNew() ||
                       (command == Command::SfxFromArchive && fileAccessible(archive.sfxName(), 0) != 0),
                   archive.headerName());
  else
    printExtractHeader(firstArchive, archive.headerName());
}

// Runs the command on the loaded archive and returns the count it reports.
// A new archive on a removable drive spans by itself, and one behind a stub
// that cannot read a spanned set never does.
int runArchiveCommand(ZipArchive& archive, ExtractSettings& extractSettings) {
  Command command = jobOptions.command;
  if (isViewCommand(command)) {
    if (command == Command::None && jobOptions.sortGiven) jobOptions.sortView = jobOptions.sortKey;
    return listMembers(archive, viewSettingsFor(jobOptions));
  }
  if (isAddFamily(command)) {
    if (std::optional<bool> spans = archive.newArchiveSpans()) jobOptions.span = *spans;
    UpdateSettings settings = updateSettingsFor(jobOptions);
    return static_cast<int>(runUpdate(archive, fileSelection(), settings));
  }
  return static_cast<int>(extractMembers(archive, extractSettings));
}

void offerRepair(ZipArchive& archive, Internal damage) {
  repairDamagedArchive(archive, damage, repairSettingsFor(jobOptions));
}

// Each archive the name stands for, in turn; a run that found nothing to
// work on ends with "Nothing to do!" when it writes, "No file(s) found"
// when it reads.
void runArchiveLoop() {
  ZipArchive& archive = zipArchive();
  Command command = jobOptions.command;
  archive.configure(archiveSettingsFor(jobOptions));
  archive.configureSeal(sealSettingsFor(jobOptions));
  if (!jobOptions.noFix) archive.setDamageHandler(offerRepair);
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
    if (firstArchive && command != Command::Header && command != Command::SfxFromArchive)
      printDateFilterLines();
    printCommandHeader(archive, firstArchive);
    archive.readEndRecord();
    archive.printArchiveComment();
    total += runArchiveCommand(archive, extractSettings);
    archive.closeArchive();
    firstArchive = false;
    if (jobOptions.encode) encodeFile(archive.name());
  }
  fileSelection().releaseIncludes();
  if (total == 0 || (total == 1 && command == Command::Delete))
    fatalError(modifiesArchive(command) ? Fatal::NothingToDo : Fatal::NoFilesFound, nullptr);
}

void releaseOutputs() {
  discardConversionOutput();
  zipArchive().release();
}

}  // namespace

void startUp(const char* programPath) {
  atexit(exitCleanup);
  installInterruptHandler();
  installInterruptReporting();
  setPreviewFlag(&jobOptions.preview);
  useConsoleSettings(&jobOptions.console);
  setNameMatcher(wildcardMatch);
  createConsoleIo();
  createZipArchive();
  setErrorCleanup(releaseOutputs);
  setHelpScreen(showHelp);
  initOutput();
  buildSfxTypes(jobOptions, qarvo::programPath(programPath));
  jobOptions.loadConfiguration();
}

void dispatch() {
  runCommandWithoutArchive();
  probeArchiveFormat();
  completeFileLists();
  if (jobOptions.command == Command::None) chooseDefaultCommand();
  if (jobOptions.decode) decodeForCommand();
  runArchiveLoop();
}

void exitProgram(int code) {
  flushOutput();
  exitProcess(code);
}

void runProgram(char** argv) {
  startUp(argv[0]);
  parseCommandLine(argv + 1);
  flushOutput();
  setPaging(jobOptions.more != 0);
  dispatch();
  exitProgram(exitCode());
}

}  // namespace qarvo

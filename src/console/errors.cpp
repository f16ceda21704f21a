// The three reporters and their message tables. Every message goes to
// standard error with the prefix "QARVO: " and is never silenced; standard
// output is flushed first so the two streams interleave as they were
// written. The internal errors 150 to 155 share the fatal table, at the code
// less 86.
//
// The text after a message is a name or an option as the user or an archive
// gave it: its control bytes are shown in caret notation, so that a name
// cannot move the cursor, retitle the terminal or forge a line. Every
// message that ends the run ends its line, so the shell's prompt starts on a
// line of its own.
#include "console/errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_io.h"
#include "console/output.h"
#include "console/settings.h"
#include "platform/platform.h"

namespace qarvo {
namespace {

const char* const kErrors[] = {
    "", "",
    "Ambiguous option or command specified - ",
    "Ambiguous sub-option specified - ",
    "Unknown or illegal option - ",
    "Unknown or illegal sub-option - ",
    "No .ZIP file specified",
    "Can't create: ",
    "Nothing to do!",
    "No file(s) found",
    "No file(s) specified for deletion",
    "Disk full, file: ",
    "Can't find .ZIP file: ",
    "Can't open .ZIP file: ",
    "Can't create .ZIP file: ",
    "Renaming temporary .ZIP file, saved as: ",
    "Can't open for write access, file: ",
    "Encrypting file data",
    "Can't open list file: ",
    "Aborted file extract",
    "Aborted file compression",
    "Can't modify a spanned .ZIP file",
    "Insufficient disk space for .ZIP comment",
    "Insufficient disk space for updated file: ",
    "Device not ready: ",
    "Error opening source file. (.UUE or .UUX)",
    "Invalid file format - no 'begin' token found,",
    "Error opening UU/XX destination file.",
    "Error writing to destination file.",
    "Error reading from source file.",
    "Invalid Character Count in Source file. File cannot be encoded.",
    "File cannot be decoded or unarchived - unknown file format.",
    "Error opening source file. (.HQX).",
    "Invalid file format - could not find HexBin 4.0 token in file.",
    "Invalid file format - CRC does not match data in header.",
    "Error opening BinHex destination file.",
    "Error write to destination file.",
    "Invalid file format - CRC does not match data.",
    "Invalid Mime file - missing boundary.",
    "Invalid Mime file - missing context type field.",
    "Invalid Mime file - invalid multi subtype.",
    "Invalid Mime file - bad message subtype.",
    "Invalid Mime file - bad application subtype.",
    "Invalid Mime file - invalid message type.",
    "Invalid Mime file - could not open file.",
    "Invalid Mime file - could not open destination file.",
    "Could not save file to list.",
    "Invalid tar file - mode error.",
    "Invalid tar file - date field is incorrect.",
    "Invalid tar file - file size is incorrect.",
    "Invalid tar file - CRC missing.",
    "Invalid tar file - blank record not valid.",
    "Invalid tar file - checksum (CRC) mismatch.",
    "Invalid gzip file - encrypted files not supported.",
    "Invalid gzip file - multi-files not supported.",
    "Invalid gzip file - method not supported.",
    "Invalid gzip file - not a gzip file.",
    "Invalid gzip file - invalid gzip file.",
    "Invalid gzip file - could not open source file.",
    "Invalid tar file - read error.",
    "Invalid tar file - could not create destination file.",
    "Invalid or unknown file format - could not convert, archive or compress.",
    "Could not encode file with uuencode.",
    "Invalid tar file - could not open file.",
    // 64 to 69: the texts of the internal errors 150 to 155.
    "Error Reading .ZIP file ",
    "File too small for valid .ZIP data ",
    "No CE signature found ",
    "Premature end of .ZIP ",
    "Local header corrupt or not found ",
    "Too many files in ",
};

const char* const kMemoryErrors[] = {
    "Insufficient memory - To create input work buffer",
    "Insufficient memory - To create .ZIP work buffer",
    "Insufficient memory - To create .ZIP file: ",
    "Insufficient memory - .ZIP central header data",
    "Insufficient memory - For input file list",
    "Insufficient memory - To extract files from .ZIP",
    "Insufficient memory - To fix .ZIP file",
    "Insufficient memory - To create SFX file",
    "Insufficient memory - For Authenticity Verification",
};

const char* const kWarnings[] = {
    "",
    "can't create: ",
    "illegal path or drive specified: ",
    "requires QARVO version ",
    "file fails CRC check ",
    "Unexpected size in .ZIP file ",
    "Insufficient memory for .ZIP header comment-Header not set",
    "file: ",
    "Could not open file ",
    "Could not delete file: ",
    "Deflated file has bad table",
    "Deflated file has bad compression block type",
    "Unexpected end of compressed data",
    "Skipping encrypted file: ",
    "Imploded file has bad table",
    "Imploded file has bad literal table",
    "Can't extract reduced files ",
    "Can't extract tokenized files ",
    "Unknown compression method for file: ",
    "Could not clear archive attribute on file: ",
    "Incorrect password for file: ",
    "Temporary file created in current directory",
    "Authenticity Verification Failed!",
    "Authenticity Verification Failed!",
    "file: ",
    "",
    "directory: ",
    "Insufficient memory for extended attributes",
    "Incorrect multi-volume label",
};

const char kBreakMessage[] = "User pressed control-c or control-break";
// Not a numbered error: a build without a command's code has no message
// of the table for it.
constexpr int kNotAvailableExit = 99;

int currentExitCode = 0;
// Set once the run is ending. A signal that comes while the last messages
// go out (a reader of the output that has gone raises SIGPIPE at every
// write) must not start the ending over again.
bool ending = false;
ErrorHook errorCleanup = nullptr;
ErrorHook helpScreen = nullptr;

// The number shown with a fatal error, and the exit code it ends with.
int numberOf(Fatal error) { return static_cast<int>(error); }

[[noreturn]] void finish(int code, bool showHelp) {
  if (errorCleanup) errorCleanup();
  if (showHelp && helpScreen) helpScreen();
  flushOutput();
  exitProcess(code);
}

void reportBreak() {
  if (!ending) fatalError(Fatal::UserBreak, "");
}

[[noreturn]] void reportFatal(Fatal error, const char* text, bool showHelp) {
  ending = true;
  flushOutput();
  if (error == Fatal::QuietStop) exitProcess(0);
  int code = numberOf(error);
  std::string message;
  if (error == Fatal::UserBreak) message += kLineBreak;
  message += kLineBreak;
  message += kLineBreak;
  char prefix[32];
  snprintf(prefix, sizeof prefix, "QARVO: (E%d) ", code);
  message += prefix;
  message += errorMessage(code);
  bool breakOnOutput = false;
  if (error == Fatal::UserBreak) {
    message += kLineBreak;
  } else if (code < 100) {
    if (text) message += static_cast<unsigned char>(text[0]) > 127 ? "Unprintable option" : visibleText(text);
    message += kLineBreak;
  } else if (error == Fatal::NoMemoryToCreateZip) {
    if (text) {
      message += visibleText(text);
      message += kLineBreak;
    } else {
      breakOnOutput = true;
    }
  } else {
    message += kLineBreak;
  }
  errorText(message);
  if (breakOnOutput) endLine();
  finish(code, showHelp);
}

}  // namespace

const char* errorMessage(int code) {
  constexpr int count = sizeof kErrors / sizeof kErrors[0];
  if (code >= 0 && code < count) return kErrors[code];
  if (code >= 100 && code <= 108) return kMemoryErrors[code - 100];
  if (code == 255) return kBreakMessage;
  return "";
}

const char* warningMessage(int code) {
  constexpr int count = sizeof kWarnings / sizeof kWarnings[0];
  return code >= 0 && code < count ? kWarnings[code] : "";
}

int exitCode() { return currentExitCode; }
void setExitCode(int code) { currentExitCode = code; }
void setErrorCleanup(ErrorHook cleanup) { errorCleanup = cleanup; }
void setHelpScreen(ErrorHook help) { helpScreen = help; }
void installInterruptReporting() { setInterruptReporter(reportBreak); }

void fatalError(Fatal error, const char* text) { reportFatal(error, text, false); }
void fatalErrorWithHelp(Fatal error, const char* text) { reportFatal(error, text, true); }

void notAvailable(const char* what) {
  ending = true;
  flushOutput();
  std::string message(kLineBreak);
  message += "QARVO: ";
  message += what;
  message += " is not available in this build";
  message += kLineBreak;
  errorText(message);
  finish(kNotAvailableExit, false);
}

void endOfInput() {
  ending = true;
  flushOutput();
  std::string message(kLineBreak);
  message += "QARVO: (E255) End of input while waiting for an answer";
  message += kLineBreak;
  errorText(message);
  finish(numberOf(Fatal::UserBreak), false);
}

void warning(Warning which, const char* text, bool lineBreak) {
  flushOutput();
  int code = static_cast<int>(which);
  char prefix[32];
  snprintf(prefix, sizeof prefix, "QARVO: (W%d) Warning! ", code);
  std::string message = prefix;
  message += warningMessage(code);
  if (text) message += visibleText(text);
  if (lineBreak) message += kLineBreak;
  errorText(message);
  if (warningPauseOn() && which != Warning::ExistingFile) {
    printText("\nPause - Press Space to continue, <C> to cancel pause or Esc to abort");
    int key;
    do {
      key = consoleIo().getKey();
    } while (key != ' ' && key != 27 && key != 'c' && key != 'C');
    endLine();
    if (key == 27) fatalError(Fatal::QuietStop, nullptr);
    if (key != ' ') cancelWarningPause();
  }
  currentExitCode = 1;
}

void internalError(Internal error, const char* text) {
  ending = true;
  flushOutput();
  int code = static_cast<int>(error);
  errorText(kLineBreak);
  char prefix[32];
  snprintf(prefix, sizeof prefix, "QARVO: (Z%d) ", code);
  std::string message = prefix;
  message += errorMessage(code - 86);
  message += ' ';
  message += visibleText(text ? text : "");
  message += kLineBreak;
  errorText(message);
  flushOutput();
  exitProcess(internalErrorExitCode(code));
}

}  // namespace qarvo

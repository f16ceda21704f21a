// Errors, warnings and internal errors. Failures are numbered, never thrown:
// a fatal error ends the process with its code, a warning lets the run go on
// and makes the final exit code 1, an internal error (a damaged archive)
// ends the process with an exit code of its own (internalErrorExitCode:
// the code itself on Linux). Code 0 is the quiet stop.
#pragma once

#include "console/codes.h"

namespace qarvo {

[[noreturn]] void fatalError(Fatal error, const char* text);
// The same, followed by the help screen.
[[noreturn]] void fatalErrorWithHelp(Fatal error, const char* text);
// text follows the message with its control bytes in caret notation; a
// question that needs a line break of its own writes it after the warning.
void warning(Warning which, const char* text, bool lineBreak);
[[noreturn]] void internalError(Internal error, const char* text);

// The end of standard input while a key or a line is awaited: the run
// cannot go on without an answer, so it ends with exit code 255 and a
// message that says why.
[[noreturn]] void endOfInput();

// A command or method whose code is not part of this build ends the run
// plainly (exit code 99) rather than pretending to succeed.
[[noreturn]] void notAvailable(const char* what);

const char* errorMessage(int code);     // "" for codes outside the table
const char* warningMessage(int code);   // "" for codes outside the table

// The exit code the run ends with when nothing else decides it: 0, or 1
// after a warning.
int exitCode();
void setExitCode(int code);

// Hooks installed by the driver, so that the reporters can reach the layers
// above them: the archive's error cleanup and the help screen.
using ErrorHook = void (*)();
void setErrorCleanup(ErrorHook cleanup);
void setHelpScreen(ErrorHook help);

// Routes the platform's interrupt check to error 255.
void installInterruptReporting();

}  // namespace qarvo

// The command line, read once from left to right: options go to their
// handlers, "@file" arguments name list files, the first plain argument is
// the archive name, and the rest are the destination or file specifications.
#pragma once

#include <optional>

#include "console/codes.h"

namespace qarvo {

// arguments: the arguments after the program name, null-terminated. Ends
// the run through the error reporter on any error.
void parseCommandLine(char** arguments);
bool isOptionArgument(char first);
// text is the argument without its option character. Returns the error to
// report, if any.
std::optional<Fatal> parseOption(const char* text);
// Adds every line of the file to the exclude or include list; error 18 when
// it cannot be opened.
void readListFile(const char* fileName, bool toExclude);
// Merges the configured per-command defaults into the settings in effect,
// asking during the configuration command where a new setting should go.
void applyConfiguration();

}  // namespace qarvo

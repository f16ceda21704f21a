// The headers printed before a command runs: the option lines (each begins
// with byte 4) that say which unusual settings are in force, then the
// action and the archive's name, left open so that the command's output
// follows on the same line.
#pragma once

#include <string_view>

namespace qarvo {

// Add family (add, freshen, update, incremental, delete, header, comment and
// the self-extractor command). creating: the archive is new, or the
// self-extractor command's file does not exist yet.
void printAddHeader(bool creating, std::string_view archiveName);
// Extract family (extract, test, print, console).
void printExtractHeader(bool firstArchive, std::string_view archiveName);
void printViewHeader(std::string_view archiveName);
// The date filter lines printed once before the first archive.
void printDateFilterLines();

}  // namespace qarvo

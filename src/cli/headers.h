// The headers printed before a command runs: the option lines (each begins
// with byte 4) that say which unusual settings are in force, then the
// action and the archive's name, left open so that the command's output
// follows on the same line.
#pragma once

#include <string_view>

namespace qarvo {

// Add family (1, 3, 4, 5, 7, 14, 15, 16). creating: the archive is new, or
// command 15's self-extractor does not exist yet.
void printAddHeader(bool creating, std::string_view archiveName);
// Extract family (6, 9, 12, 13).
void printExtractHeader(bool firstArchive, std::string_view archiveName);
void printViewHeader(std::string_view archiveName);
// The date filter lines printed once before the first archive.
void printDateFilterLines();

}  // namespace qarvo

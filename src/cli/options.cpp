// The option table and the two matchers. findOption takes the longest
// shared prefix over all rows, so an option word may be any unique prefix of
// a row name; matchKeyword walks its table once with a shared matched
// length, so a later row that extends the match replaces an earlier one and
// a keyword need only be typed up to where it differs from its neighbours.
#include "cli/options.h"

#include <cstring>
#include <string>

#include "cli/handlers.h"
#include "console/errors.h"
#include "console/output.h"

namespace qarvo {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool startsWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '+';
}

}  // namespace

const OptionEntry kOptionTable[] = {
    {"204", 80, handleFlag},
    {"-204", 123, handleFlag},
    {"ADD", 1, handleAdd},
    {"-ADD", 81, handleAdd},
    {"AFTER", 26, handleDate},
    {"-AFTER", 82, handleDate},
    {"ATTRIBUTES", 27, handleAttributes},
    {"-ATTRIBUTES", 83, handleAttributes},
    {"AUTHENTICITY", 28, handleAuthenticity},
    {"BEFORE", 29, handleDate},
    {"-BEFORE", 84, handleDate},
    {"CONFIGURATION", 17, handleConfiguration},
    {"COMMENT", 31, handleComment},
    {"-COMMENT", 86, handleComment},
    {"CONSOLE", 13, handleCommand},
    {"DECODE", 25, handleFlag},
    {"DEFAULT", 18, handleCommand},
    {"DELETE", 7, handleCommand},
    {"DIRECTORIES", 33, handleDirectories},
    {"-DIRECTORIES", 87, handleDirectories},
    {"DCLIMPLODE", 41, handleDclImplode},
    {"-DCLIMPLODE", 95, handleDclImplode},
    {"EXCLUDE", 35, handleSpecList},
    {"ENCODE", 24, handleFlag},
    {"-EXCLUDE", 89, handleSpecList},
    {"EXTRACT", 6, handleExtract},
    {"-EXTRACT", 91, handleExtract},
    {"FAST", 37, handleLevel},
    {"FILETYPE", 38, nullptr},
    {"-FILETYPE", 85, nullptr},
    {"FIX", 21, handleCommand},
    {"HEADER", 39, handleHeader},
    {"-HEADER", 93, handleHeader},
    {"HELP", 10, handleHelp},
    {"ID", 40, nullptr},
    {"-ID", 94, nullptr},
    {"INCLUDE", 42, handleSpecList},
    {"-INCLUDE", 96, handleSpecList},
    {"LEVEL", 43, handleLevel},
    {"-LEVEL", 97, handleLevel},
    {"LINKS", 30, nullptr},
    {"-LINKS", 98, nullptr},
    {"LISTCHAR", 44, handleCharacter},
    {"-LISTCHAR", 99, handleCharacter},
    {"LISTSFXTYPES", 22, handleCommand},
    {"LOCALE", 45, handleLocale},
    {"-LOCALE", 100, handleLocale},
    {"LOWERCASE", 48, nullptr},
    {"MASK", 46, handleMask},
    {"-MASK", 101, handleMask},
    {"MAXIMUM", 47, handleLevel},
    {"MORE", 49, handleMore},
    {"-MORE", 103, handleMore},
    {"MOVE", 50, handleMove},
    {"-MOVE", 104, handleMove},
    {"NAMESFX", 51, handleNameSfx},
    {"NAMETYPE", 52, nullptr},
    {"-NAMETYPE", 105, nullptr},
    {"NOEXTENDED", 36, handleFlag},
    {"-NOEXTENDED", 90, handleFlag},
    {"NOFIX", 54, handleFlag},
    {"-NOFIX", 107, handleFlag},
    {"NOZIPEXTENSION", 55, handleFlag},
    {"-NOZIPEXTENSION", 108, handleFlag},
    {"NORMAL", 56, handleLevel},
    {"OPTIONCHAR", 57, handleCharacter},
    {"-OPTIONCHAR", 109, handleCharacter},
    {"OVERWRITE", 58, handleOverwrite},
    {"-OVERWRITE", 110, handleOverwrite},
    {"PASSWORD", 60, handlePassword},
    {"-PASSWORD", 111, handlePassword},
    {"PATH", 61, handlePath},
    {"-PATH", 92, handlePath},
    {"PERMISSION", 74, nullptr},
    {"-PERMISSION", 106, nullptr},
    {"PREVIEW", 62, handleFlag},
    {"PRINT", 12, handlePrint},
    {"RECURSE", 63, handleRecurse},
    {"-RECURSE", 113, handleRecurse},
    {"SFX", 64, handleSfx},
    {"-SFX", 114, handleSfx},
    {"SHORTNAME", 34, handleShortName},
    {"-SHORTNAME", 88, handleShortName},
    {"SILENT", 65, handleSilent},
    {"-SILENT", 115, handleSilent},
    {"SORT", 66, handleSort},
    {"-SORT", 116, handleSort},
    {"SPAN", 67, handleFlag},
    {"SPEED", 68, handleLevel},
    {"STORE", 69, handleLevel},
    {"TEST", 9, handleExtract},
    {"-TEST", 117, handleExtract},
    {"TEMP", 71, handleTemp},
    {"TIMES", 72, handleTimes},
    {"-TIMES", 118, handleTimes},
    {"TRANSLATE", 73, nullptr},
    {"-TRANSLATE", 119, nullptr},
    {"VERSION", 20, handleVersion},
    {"VIEW", 76, handleView},
    {"-VIEW", 121, handleView},
    {"VOLUME", 75, handleVolume},
    {"-VOLUME", 122, handleVolume},
    {"WARNING", 59, handleFlag},
    {"-WARNING", 112, handleFlag},
    {"ZIPDATE", 79, handleZipDate},
    {"-ZIPDATE", 124, handleZipDate},
    {nullptr, 0, nullptr},
};

const KeywordEntry kAddKeywords[] = {
    {"ALL", 1}, {"FRESHEN", 3}, {"INCREMENTAL", 5}, {"-INCREMENTAL", 19}, {"UPDATE", 4}, {nullptr, 0}};
const KeywordEntry kExtractKeywords[] = {{"ALL", 0}, {"FRESHEN", 1}, {"UPDATE", 2}, {nullptr, 0}};
const KeywordEntry kViewKeywords[] = {{"NORMAL", 76}, {"BRIEF", 77}, {"DETAILS", 78}, {nullptr, 0}};
const KeywordEntry kSortKeywords[] = {
    {"CRC", 7},       {"-CRC", 15},      {"+CRC", 7},       {"DATE", 4},        {"-DATE", 12},
    {"+DATE", 4},     {"EXTENSION", 3},  {"-EXTENSION", 11}, {"+EXTENSION", 3},  {"NAME", 2},
    {"-NAME", 10},    {"+NAME", 2},      {"NATURAL", 0},    {"-NATURAL", 8},    {"+NATURAL", 0},
    {"NONE", 0},      {"-NONE", 8},      {"+NONE", 0},      {"RATIO", 6},       {"-RATIO", 14},
    {"+RATIO", 6},    {"SIZE", 5},       {"-SIZE", 13},     {"+SIZE", 5},       {nullptr, 0}};
const KeywordEntry kPathKeywords[] = {{"CURRENT", 1}, {"NONE", 0},    {"ROOT", 3},     {"FULL", 3},
                                      {"SPECIFY", 2}, {"RELATIVE", 4}, {nullptr, 0}};
const KeywordEntry kZipDateKeywords[] = {
    {"NONE", 0}, {"NEWEST", 3}, {"OLDEST", 2}, {"RETAIN", 1}, {nullptr, 0}};
const KeywordEntry kCommentKeywords[] = {{"NONE", 0},      {"UPDATE", 3}, {"UNCHANGED", 4},
                                         {"FRESHEN", 2},   {"ALL", 7},    {"ADD", 1},
                                         {nullptr, 0}};
const KeywordEntry kLevelKeywords[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5},
                                       {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}, {nullptr, 0}};
const KeywordEntry kLocaleKeywords[] = {{"ENVIRONMENT", 0}, {nullptr, 0}};
const KeywordEntry kAttributeKeywords[] = {
    {"HIDDEN", -3},   {"+HIDDEN", -3},   {"-HIDDEN", 2},   {"SYSTEM", -5},
    {"+SYSTEM", -5},  {"-SYSTEM", 4},    {"READONLY", -2}, {"+READONLY", -2},
    {"-READONLY", 1}, {"NONE", 7},       {"ALL", -8},      {nullptr, 0}};
const KeywordEntry kTimesKeywords[] = {
    {"ACCESS", 1},   {"MODIFY", 2},   {"CREATE", 4},   {"+ACCESS", 1},  {"+MODIFY", 2},
    {"+CREATE", 4},  {"-ACCESS", -2}, {"-MODIFY", -3}, {"-CREATE", -5}, {"NONE", -8},
    {"ALL", 7},      {nullptr, 0}};
const KeywordEntry kDclKeywords[] = {{"NONE", 0}, {"BINARY", 1}, {"ASCII", 2}, {"1024", 3},
                                     {"2048", 4}, {"4096", 5},   {nullptr, 0}};
const KeywordEntry kVersionKeywords[] = {{"MAJOR", 0}, {"MINOR", 1}, {"STEP", 2}, {nullptr, 0}};
const KeywordEntry kShortNameKeywords[] = {{"DOS", 0}, {"OS2", 1}, {nullptr, 0}};
const KeywordEntry kOverwriteKeywords[] = {{"PROMPT", 0}, {"ALL", 2}, {"NEVER", 1}, {nullptr, 0}};

int findOption(const char* text, const OptionEntry* table, uint16_t* id, int* rowIndex) {
  if (!startsWord(text[0])) return kNoMatch;
  std::string copy(text);
  for (char& c : copy) c = upper(c);
  size_t best = 0;
  int ties = 0;
  int result = -1;
  for (int i = 0; table[i].name; ++i) {
    const char* name = table[i].name;
    size_t k = 0;
    while (k < copy.size() && name[k] && copy[k] == name[k]) ++k;
    bool matches = k == copy.size() || copy[k] == '=' || copy[k] == ',';
    if (!matches) continue;
    if (k > best) {
      best = k;
      ties = 1;
      result = i;
    } else if (k == best && k > 0) {
      ++ties;
      result = i;
    }
  }
  if (result < 0) return kNoMatch;
  if (ties > 1) return kAmbiguous;
  *id = table[result].id;
  *rowIndex = result;
  return kFound;
}

int matchKeyword(const char* text, const KeywordEntry* table, int32_t* value) {
  if (!startsWord(text[0])) return 1;
  size_t matched = 0;
  int count = 0;
  int32_t result = 0;
  for (const KeywordEntry* row = table; row->keyword; ++row) {
    const char* keyword = row->keyword;
    if (keyword[0] != upper(text[0])) continue;
    bool prefixEqual = true;
    for (size_t i = 0; i < matched && prefixEqual; ++i) prefixEqual = keyword[i] == upper(text[i]);
    if (!prefixEqual) continue;
    if (keyword[matched] == upper(text[matched])) {
      while (keyword[matched] != '\0' && keyword[matched] == upper(text[matched])) ++matched;
      result = row->value;
      count = 1;
    } else {
      ++count;
    }
  }
  char next = text[matched];
  if (next != '\0' && next != '=' && next != ',') return 1;
  if (count == 0) return 1;
  if (count > 1) {
    showBanner();
    fatalError(3, text, 0);
  }
  *value = result;
  return 0;
}

int findHelpTopic(const char* text, int* id) {
  uint16_t found = 0;
  int row = 0;
  int result = findOption(text, kOptionTable, &found, &row);
  if (result != kFound) return result;
  if (!kOptionTable[row].handler) return kNoMatch;
  *id = found;
  return kFound;
}

}  // namespace qarvo

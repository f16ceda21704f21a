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

// Folds ASCII letters only, without consulting the locale. The matchers apply it to the typed text
// and never to the tables, so every name and keyword in the tables has to be written in upper case
// to be found.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Tests the first character of a word: a minus introduces the minus forms and keywords such as
// "-NAME", a plus keywords such as "+NAME". The terminator fails the test, so both matchers turn
// away empty text here before they look at a table.
bool startsWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '+';
}

}  // namespace

// The row with the null name ends the search and must stay last. Order does not matter otherwise,
// because findOption counts ties, but no name may be a prefix of another: typed in full, the
// shorter one would still tie with the longer. A null handler marks a word that is accepted
// without effect; parseOption prints a notice for it. Such rows still take part in matching, so
// LOWERCASE makes "lo" ambiguous with LOCALE. A word without a minus row, such as DELETE, gives
// kNoMatch for "-delete".
const OptionEntry kOptionTable[] = {
    {"204", OptionId::Compat204, handleFlag},
    {"-204", OptionId::MinusCompat204, handleFlag},
    {"ADD", OptionId::Add, handleAdd},
    {"-ADD", OptionId::MinusAdd, handleAdd},
    {"AFTER", OptionId::After, handleDate},
    {"-AFTER", OptionId::MinusAfter, handleDate},
    {"ATTRIBUTES", OptionId::Attributes, handleAttributes},
    {"-ATTRIBUTES", OptionId::MinusAttributes, handleAttributes},
    {"AUTHENTICITY", OptionId::Authenticity, handleAuthenticity},
    {"BEFORE", OptionId::Before, handleDate},
    {"-BEFORE", OptionId::MinusBefore, handleDate},
    {"CONFIGURATION", OptionId::Configuration, handleConfiguration},
    {"COMMENT", OptionId::Comment, handleComment},
    {"-COMMENT", OptionId::MinusComment, handleComment},
    {"CONSOLE", OptionId::Console, handleCommand},
    {"DECODE", OptionId::Decode, handleFlag},
    {"DEFAULT", OptionId::Default, handleCommand},
    {"DELETE", OptionId::Delete, handleCommand},
    {"DIRECTORIES", OptionId::Directories, handleDirectories},
    {"-DIRECTORIES", OptionId::MinusDirectories, handleDirectories},
    {"DCLIMPLODE", OptionId::DclImplode, handleDclImplode},
    {"-DCLIMPLODE", OptionId::MinusDclImplode, handleDclImplode},
    {"EXCLUDE", OptionId::Exclude, handleSpecList},
    {"ENCODE", OptionId::Encode, handleFlag},
    {"-EXCLUDE", OptionId::MinusExclude, handleSpecList},
    {"EXTRACT", OptionId::Extract, handleExtract},
    {"-EXTRACT", OptionId::MinusExtract, handleExtract},
    {"FAST", OptionId::Fast, handleLevel},
    {"FILETYPE", OptionId::FileType, nullptr},
    {"-FILETYPE", OptionId::MinusFileType, nullptr},
    {"FIX", OptionId::Fix, handleCommand},
    {"HEADER", OptionId::Header, handleHeader},
    {"-HEADER", OptionId::MinusHeader, handleHeader},
    {"HELP", OptionId::Help, handleHelp},
    {"ID", OptionId::Id, nullptr},
    {"-ID", OptionId::MinusId, nullptr},
    {"INCLUDE", OptionId::Include, handleSpecList},
    {"-INCLUDE", OptionId::MinusInclude, handleSpecList},
    {"LEVEL", OptionId::Level, handleLevel},
    {"-LEVEL", OptionId::MinusLevel, handleLevel},
    {"LINKS", OptionId::Links, nullptr},
    {"-LINKS", OptionId::MinusLinks, nullptr},
    {"LISTCHAR", OptionId::ListChar, handleCharacter},
    {"-LISTCHAR", OptionId::MinusListChar, handleCharacter},
    {"LISTSFXTYPES", OptionId::ListSfxTypes, handleCommand},
    {"LOCALE", OptionId::Locale, handleLocale},
    {"-LOCALE", OptionId::MinusLocale, handleLocale},
    {"LOWERCASE", OptionId::LowerCase, nullptr},
    {"MASK", OptionId::Mask, handleMask},
    {"-MASK", OptionId::MinusMask, handleMask},
    {"MAXIMUM", OptionId::Maximum, handleLevel},
    {"MORE", OptionId::More, handleMore},
    {"-MORE", OptionId::MinusMore, handleMore},
    {"MOVE", OptionId::Move, handleMove},
    {"-MOVE", OptionId::MinusMove, handleMove},
    {"NAMESFX", OptionId::NameSfx, handleNameSfx},
    {"NAMETYPE", OptionId::NameType, nullptr},
    {"-NAMETYPE", OptionId::MinusNameType, nullptr},
    {"NOEXTENDED", OptionId::NoExtended, handleFlag},
    {"-NOEXTENDED", OptionId::MinusNoExtended, handleFlag},
    {"NOFIX", OptionId::NoFix, handleFlag},
    {"-NOFIX", OptionId::MinusNoFix, handleFlag},
    {"NOZIPEXTENSION", OptionId::NoZipExtension, handleFlag},
    {"-NOZIPEXTENSION", OptionId::MinusNoZipExtension, handleFlag},
    {"NORMAL", OptionId::Normal, handleLevel},
    {"OPTIONCHAR", OptionId::OptionChar, handleCharacter},
    {"-OPTIONCHAR", OptionId::MinusOptionChar, handleCharacter},
    {"OVERWRITE", OptionId::Overwrite, handleOverwrite},
    {"-OVERWRITE", OptionId::MinusOverwrite, handleOverwrite},
    {"PASSWORD", OptionId::Password, handlePassword},
    {"-PASSWORD", OptionId::MinusPassword, handlePassword},
    {"PATH", OptionId::Path, handlePath},
    {"-PATH", OptionId::MinusPath, handlePath},
    {"PERMISSION", OptionId::Permission, nullptr},
    {"-PERMISSION", OptionId::MinusPermission, nullptr},
    {"PREVIEW", OptionId::Preview, handleFlag},
    {"PRINT", OptionId::Print, handlePrint},
    {"RECURSE", OptionId::Recurse, handleRecurse},
    {"-RECURSE", OptionId::MinusRecurse, handleRecurse},
    {"SFX", OptionId::Sfx, handleSfx},
    {"-SFX", OptionId::MinusSfx, handleSfx},
    {"SHORTNAME", OptionId::ShortName, handleShortName},
    {"-SHORTNAME", OptionId::MinusShortName, handleShortName},
    {"SILENT", OptionId::Silent, handleSilent},
    {"-SILENT", OptionId::MinusSilent, handleSilent},
    {"SORT", OptionId::Sort, handleSort},
    {"-SORT", OptionId::MinusSort, handleSort},
    {"SPAN", OptionId::Span, handleFlag},
    {"SPEED", OptionId::Speed, handleLevel},
    {"STORE", OptionId::Store, handleLevel},
    {"TEST", OptionId::Test, handleExtract},
    {"-TEST", OptionId::MinusTest, handleExtract},
    {"TEMP", OptionId::Temp, handleTemp},
    {"TIMES", OptionId::Times, handleTimes},
    {"-TIMES", OptionId::MinusTimes, handleTimes},
    {"TRANSLATE", OptionId::Translate, nullptr},
    {"-TRANSLATE", OptionId::MinusTranslate, nullptr},
    {"VERSION", OptionId::Version, handleVersion},
    {"VIEW", OptionId::View, handleView},
    {"-VIEW", OptionId::MinusView, handleView},
    {"VOLUME", OptionId::Volume, handleVolume},
    {"-VOLUME", OptionId::MinusVolume, handleVolume},
    {"WARNING", OptionId::Warning, handleFlag},
    {"-WARNING", OptionId::MinusWarning, handleFlag},
    {"ZIPDATE", OptionId::ZipDate, handleZipDate},
    {"-ZIPDATE", OptionId::MinusZipDate, handleZipDate},
    {nullptr, OptionId::None, nullptr},
};

// ALL is 1, the number of OptionId::Add and the default of addModeDefault. The other values are
// numbers that OptionId leaves unused, so a new id there should not take 3, 4, 5 or 19.
const KeywordEntry kAddKeywords[] = {
    {"ALL", 1}, {"FRESHEN", 3}, {"INCREMENTAL", 5}, {"-INCREMENTAL", 19}, {"UPDATE", 4}, {nullptr, 0}};
// Serves both EXTRACT and TEST. ALL is 0, the default of extractMode, extractModeDefault and
// testModeDefault.
const KeywordEntry kExtractKeywords[] = {{"ALL", 0}, {"FRESHEN", 1}, {"UPDATE", 2}, {nullptr, 0}};
// NORMAL is 76, which is both OptionId::View and the default viewMode; OptionId skips 77 and 78,
// the values of the other two rows.
const KeywordEntry kViewKeywords[] = {{"NORMAL", 76}, {"BRIEF", 77}, {"DETAILS", 78}, {nullptr, 0}};
// A minus form is its plain value plus 8, so NAME is 2 and "-NAME" is 10, and the low three bits
// hold the key. The plus forms equal the bare words, and NATURAL and NONE share their values. "n"
// and "na" are ambiguous; "nam", "nat" and "no" are enough.
const KeywordEntry kSortKeywords[] = {
    {"CRC", 7},       {"-CRC", 15},      {"+CRC", 7},       {"DATE", 4},        {"-DATE", 12},
    {"+DATE", 4},     {"EXTENSION", 3},  {"-EXTENSION", 11}, {"+EXTENSION", 3},  {"NAME", 2},
    {"-NAME", 10},    {"+NAME", 2},      {"NATURAL", 0},    {"-NATURAL", 8},    {"+NATURAL", 0},
    {"NONE", 0},      {"-NONE", 8},      {"+NONE", 0},      {"RATIO", 6},       {"-RATIO", 14},
    {"+RATIO", 6},    {"SIZE", 5},       {"-SIZE", 13},     {"+SIZE", 5},       {nullptr, 0}};
// ROOT and FULL are two words for the same value, 3. ROOT and RELATIVE share their first letter,
// so "r" alone is ambiguous.
const KeywordEntry kPathKeywords[] = {{"CURRENT", 1}, {"NONE", 0},    {"ROOT", 3},     {"FULL", 3},
                                      {"SPECIFY", 2}, {"RELATIVE", 4}, {nullptr, 0}};
const KeywordEntry kZipDateKeywords[] = {
    {"NONE", 0}, {"NEWEST", 3}, {"OLDEST", 2}, {"RETAIN", 1}, {nullptr, 0}};
// The values combine as bits: UPDATE (3) is ADD (1) with FRESHEN (2), and ALL (7) is those two
// with UNCHANGED (4). NONE is 0, the default commentMode.
const KeywordEntry kCommentKeywords[] = {{"NONE", 0},      {"UPDATE", 3}, {"UNCHANGED", 4},
                                         {"FRESHEN", 2},   {"ALL", 7},    {"ADD", 1},
                                         {nullptr, 0}};
// Single digits only: "10" matches the row "1", but the 0 left over makes matchKeyword return 1.
const KeywordEntry kLevelKeywords[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5},
                                       {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}, {nullptr, 0}};
const KeywordEntry kLocaleKeywords[] = {{"ENVIRONMENT", 0}, {nullptr, 0}};
// Bits are 1 read-only, 2 hidden and 4 system, and a clear bit means the attribute is named by
// attributeText. The negative values are therefore complements that leave one bit clear (HIDDEN is
// -3, or ~2), while the minus forms hold the bit itself. NONE is 7, all three bits set, and ALL is
// -8, all three clear.
const KeywordEntry kAttributeKeywords[] = {
    {"HIDDEN", -3},   {"+HIDDEN", -3},   {"-HIDDEN", 2},   {"SYSTEM", -5},
    {"+SYSTEM", -5},  {"-SYSTEM", 4},    {"READONLY", -2}, {"+READONLY", -2},
    {"-READONLY", 1}, {"NONE", 7},       {"ALL", -8},      {nullptr, 0}};
// The sense is the reverse of the attribute table: a set bit stands for the time being kept.
// ACCESS is 1 and "-ACCESS" is -2, or ~1; ALL is 7, the default storedTimes, and NONE is -8, or
// ~7.
const KeywordEntry kTimesKeywords[] = {
    {"ACCESS", 1},   {"MODIFY", 2},   {"CREATE", 4},   {"+ACCESS", 1},  {"+MODIFY", 2},
    {"+CREATE", 4},  {"-ACCESS", -2}, {"-MODIFY", -3}, {"-CREATE", -5}, {"NONE", -8},
    {"ALL", 7},      {nullptr, 0}};
// The data type (1 and 2) and the dictionary size (3 to 5) are separate fields in JobFields but
// share this one table, so their values must not overlap.
const KeywordEntry kDclKeywords[] = {{"NONE", 0}, {"BINARY", 1}, {"ASCII", 2}, {"1024", 3},
                                     {"2048", 4}, {"4096", 5},   {nullptr, 0}};
const KeywordEntry kVersionKeywords[] = {{"MAJOR", 0}, {"MINOR", 1}, {"STEP", 2}, {nullptr, 0}};
const KeywordEntry kShortNameKeywords[] = {{"DOS", 0}, {"OS2", 1}, {nullptr, 0}};
const KeywordEntry kOverwriteKeywords[] = {{"PROMPT", 0}, {"ALL", 2}, {"NEVER", 1}, {nullptr, 0}};

// Minus forms have no entry and so give null, as do options like FAST that are complete in
// themselves. An option that gains a keyword table needs a row here too, or the lists built from
// this function will lack its values.
const KeywordEntry* optionKeywords(OptionId id) {
  struct OptionKeywords {
    OptionId id;
    const KeywordEntry* keywords;
  };
  static constexpr OptionKeywords kByOption[] = {
      {OptionId::Add, kAddKeywords},           {OptionId::Extract, kExtractKeywords},
      {OptionId::Test, kExtractKeywords},      {OptionId::View, kViewKeywords},
      {OptionId::Sort, kSortKeywords},         {OptionId::Path, kPathKeywords},
      {OptionId::Directories, kPathKeywords},  {OptionId::ZipDate, kZipDateKeywords},
      {OptionId::Comment, kCommentKeywords},   {OptionId::Level, kLevelKeywords},
      {OptionId::Locale, kLocaleKeywords},     {OptionId::Attributes, kAttributeKeywords},
      {OptionId::Mask, kAttributeKeywords},    {OptionId::Times, kTimesKeywords},
      {OptionId::DclImplode, kDclKeywords},    {OptionId::Version, kVersionKeywords},
      {OptionId::ShortName, kShortNameKeywords}, {OptionId::Overwrite, kOverwriteKeywords},
  };
  for (const OptionKeywords& entry : kByOption)
    if (entry.id == id) return entry.keywords;
  return nullptr;
}

// Compares the typed word with every row and counts the rows that accept it. "ext=all" fits only
// EXTRACT, because EXCLUDE stops after two letters at the T; "ex" fits both and gives kAmbiguous.
// The outputs are written only for kFound.
int findOption(const char* text, const OptionEntry* table, OptionId* id, int* rowIndex) {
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
    // The typed word must be used up, at its end or at the = or comma that opens a value. "addx"
    // agrees with ADD for three letters but is refused because of the X.
    bool matches = k == copy.size() || copy[k] == '=' || copy[k] == ',';
    if (!matches) continue;
    // As no row name holds = or a comma, accepted rows all have the same k, the length of the
    // typed word. The first sets best and later ones land in the tie branch.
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

// Takes the text where the value begins and stops at its end, an = or a comma. With the sort
// table, "nat" first matches two letters of NAME, then NATURAL extends that to three and wins with
// value 0. When the result is 1, value is left untouched.
int matchKeyword(const char* text, const KeywordEntry* table, int32_t* value) {
  if (!startsWord(text[0])) return 1;
  size_t matched = 0;
  int count = 0;
  int32_t result = 0;
  for (const KeywordEntry* row = table; row->keyword; ++row) {
    const char* keyword = row->keyword;
    if (keyword[0] != upper(text[0])) continue;
    bool prefixEqual = true;
    // Rows that disagree with the part already matched can neither win nor tie, so they are
    // skipped. Matched text holds no terminator, so a keyword shorter than that fails at its own
    // end.
    for (size_t i = 0; i < matched && prefixEqual; ++i) prefixEqual = keyword[i] == upper(text[i]);
    if (!prefixEqual) continue;
    // Two terminators also compare equal here, so a keyword typed in full takes the result even
    // though the loop adds no length.
    if (keyword[matched] == upper(text[matched])) {
      while (keyword[matched] != '\0' && keyword[matched] == upper(text[matched])) ++matched;
      result = row->value;
      // A longer match cancels earlier ties: for "no", NAME and NATURAL tie on the N until NONE
      // matches the O and resets the count.
      count = 1;
    } else {
      ++count;
    }
  }
  char next = text[matched];
  // Leftover letters are tested before ambiguity, so "nax" is reported as no match although NAME
  // and NATURAL tie on "na".
  if (next != '\0' && next != '=' && next != ',') return 1;
  if (count == 0) return 1;
  if (count > 1) {
    showBanner();
    fatalError(Fatal::AmbiguousSubOption, text);
  }
  *value = result;
  return 0;
}

int findHelpTopic(const char* text, OptionId* id) {
  OptionId found = OptionId::None;
  int row = 0;
  int result = findOption(text, kOptionTable, &found, &row);
  if (result != kFound) return result;
  // A word whose row has no handler, such as LINKS, is treated as unknown here, whereas
  // parseOption accepts it with a notice.
  if (!kOptionTable[row].handler) return kNoMatch;
  *id = found;
  return kFound;
}

}  // namespace qarvo

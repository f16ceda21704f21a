// The option table, the keyword tables and the two matchers. Commands and
// options share one table and one syntax: a command is an option whose
// handler stores a command number. Option words may be shortened to any
// prefix that names exactly one row; keyword values are matched by a second
// matcher in which later rows that extend the match win.
#pragma once

#include <cstdint>

namespace qarvo {

class JobOptions;

// The id of each row of the option table. The ids are fixed numbers: a
// command row carries its command's number, the help topics are numbered by
// them, and the minus forms (above 80) have no topic of their own. Each
// name is the option word; a minus form is its word's name after "Minus".
enum class OptionId : uint16_t {
  None = 0,   // the end of the table; no help topic chosen
  // Commands.
  Add = 1,
  Extract = 6,
  Delete = 7,
  Test = 9,
  Help = 10,
  Print = 12,
  Console = 13,
  Configuration = 17,
  Default = 18,
  Version = 20,
  Fix = 21,
  ListSfxTypes = 22,
  // Options.
  Encode = 24,
  Decode = 25,
  After = 26,
  Attributes = 27,
  Authenticity = 28,
  Before = 29,
  Links = 30,
  Comment = 31,
  Directories = 33,
  ShortName = 34,
  Exclude = 35,
  NoExtended = 36,
  Fast = 37,
  FileType = 38,
  Header = 39,
  Id = 40,
  DclImplode = 41,
  Include = 42,
  Level = 43,
  ListChar = 44,
  Locale = 45,
  Mask = 46,
  Maximum = 47,
  LowerCase = 48,
  More = 49,
  Move = 50,
  NameSfx = 51,
  NameType = 52,
  NoFix = 54,
  NoZipExtension = 55,
  Normal = 56,
  OptionChar = 57,
  Overwrite = 58,
  Warning = 59,
  Password = 60,
  Path = 61,
  Preview = 62,
  Recurse = 63,
  Sfx = 64,
  Silent = 65,
  Sort = 66,
  Span = 67,
  Speed = 68,
  Store = 69,
  Temp = 71,
  Times = 72,
  Translate = 73,
  Permission = 74,
  Volume = 75,
  View = 76,
  ZipDate = 79,
  Compat204 = 80,   // the option "204"
  // Minus forms.
  MinusAdd = 81,
  MinusAfter = 82,
  MinusAttributes = 83,
  MinusBefore = 84,
  MinusFileType = 85,
  MinusComment = 86,
  MinusDirectories = 87,
  MinusShortName = 88,
  MinusExclude = 89,
  MinusNoExtended = 90,
  MinusExtract = 91,
  MinusPath = 92,
  MinusHeader = 93,
  MinusId = 94,
  MinusDclImplode = 95,
  MinusInclude = 96,
  MinusLevel = 97,
  MinusLinks = 98,
  MinusListChar = 99,
  MinusLocale = 100,
  MinusMask = 101,
  MinusMore = 103,
  MinusMove = 104,
  MinusNameType = 105,
  MinusPermission = 106,
  MinusNoFix = 107,
  MinusNoZipExtension = 108,
  MinusOptionChar = 109,
  MinusOverwrite = 110,
  MinusPassword = 111,
  MinusWarning = 112,
  MinusRecurse = 113,
  MinusSfx = 114,
  MinusSilent = 115,
  MinusSort = 116,
  MinusTest = 117,
  MinusTimes = 118,
  MinusTranslate = 119,
  MinusView = 121,
  MinusVolume = 122,
  MinusCompat204 = 123,
  MinusZipDate = 124,
};

// Returns 0, or the error number to report (normally 5).
using OptionHandler = int (*)(JobOptions& job, const char* text, OptionId id, int* count);

struct OptionEntry {
  const char* name;
  OptionId id;
  OptionHandler handler;
};

struct KeywordEntry {
  const char* keyword;
  int32_t value;
};

extern const OptionEntry kOptionTable[];

enum FindResult { kFound = 0, kNoMatch = 1, kAmbiguous = 2 };

int findOption(const char* text, const OptionEntry* table, OptionId* id, int* rowIndex);
// 0 when exactly one keyword matched, 1 when none did; an ambiguous keyword
// prints the banner and ends the run with error 3.
int matchKeyword(const char* text, const KeywordEntry* table, int32_t* value);
int findHelpTopic(const char* text, OptionId* id);

// Keyword tables shared with the help screens.
extern const KeywordEntry kAddKeywords[];
extern const KeywordEntry kExtractKeywords[];
extern const KeywordEntry kViewKeywords[];
extern const KeywordEntry kSortKeywords[];
extern const KeywordEntry kPathKeywords[];
extern const KeywordEntry kZipDateKeywords[];
extern const KeywordEntry kCommentKeywords[];
extern const KeywordEntry kLevelKeywords[];
extern const KeywordEntry kLocaleKeywords[];
extern const KeywordEntry kAttributeKeywords[];
extern const KeywordEntry kTimesKeywords[];
extern const KeywordEntry kDclKeywords[];
extern const KeywordEntry kVersionKeywords[];
extern const KeywordEntry kShortNameKeywords[];
extern const KeywordEntry kOverwriteKeywords[];

// The keyword table an option's value is matched against, or null for an
// option that takes no keyword (a name, a date or no value at all). The
// manual page and the shell completion list the values from here.
const KeywordEntry* optionKeywords(OptionId id);

}  // namespace qarvo

// The option table, the keyword tables and the two matchers. Commands and
// options share one table and one syntax: a command is an option whose
// handler stores a command number. Option words may be shortened to any
// prefix that names exactly one row; keyword values are matched by a second
// matcher in which later rows that extend the match win.
#pragma once

#include <cstdint>

namespace qarvo {

class JobOptions;

// Returns 0, or the error number to report (normally 5).
using OptionHandler = int (*)(JobOptions& job, const char* text, uint16_t id, int* count);

struct OptionEntry {
  const char* name;
  uint16_t id;
  OptionHandler handler;
};

struct KeywordEntry {
  const char* keyword;
  int32_t value;
};

extern const OptionEntry kOptionTable[];

enum FindResult { kFound = 0, kNoMatch = 1, kAmbiguous = 2 };

int findOption(const char* text, const OptionEntry* table, uint16_t* id, int* rowIndex);
// 0 when exactly one keyword matched, 1 when none did; an ambiguous keyword
// prints the banner and ends the run with error 3.
int matchKeyword(const char* text, const KeywordEntry* table, int32_t* value);
int findHelpTopic(const char* text, int* id);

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

}  // namespace qarvo

// The option handlers. Each receives the option text as typed (after the
// option character, with any "=value" still attached) and the row id, which
// tells an option from its minus form. Command handlers set the count to 0
// so that only the other options count towards saving the configuration.
#include "cli/handlers.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "cli/options.h"
#include "cli/parser.h"
#include "platform/platform.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// Applies one option per call to the shared JobOptions, so the order typed matters: a handler sees
// what earlier ones left there. While job.command is Configuration, the add, extract, test and
// view handlers leave the command alone and change settings instead; handleConfiguration does the
// reverse for a command typed before it. Sort orders meet their command in either order, through
// handleSort or through sortGiven in the command handlers. Values are looked up by matchSingle, or
// by applyKeywordList for comma lists, and a bad one returns kBadValue with the changes made
// before it left in place.
constexpr int kBadValue = static_cast<int>(Fatal::UnknownSubOption);

// The text after the first `=`, or null when there is none or it is empty.
const char* valueOf(const char* text) {
  const char* equals = strchr(text, '=');
  // The result points into text, so it lives no longer than the argument. "-path=root" gives
  // "root", while "-path" and "-path=" both give null.
  return (equals && equals[1]) ? equals + 1 : nullptr;
}

// Matches each `,`-separated item of value and hands its keyword value to
// apply, in order; a bad item stops with 5 (earlier items stay applied).
template <typename Apply>
int applyKeywordList(const char* value, const KeywordEntry* table, Apply apply) {
  const char* item = value;
  for (;;) {
    int32_t keyword = 0;
    // The item is not cut at its comma: matchKeyword receives the whole rest of the list.
    if (matchKeyword(item, table, &keyword) != 0) return kBadValue;
    apply(keyword);
    const char* comma = strchr(item, ',');
    if (!comma) return 0;
    // A trailing comma leads to one more round with an empty item.
    item = comma + 1;
  }
}

// A negative keyword value clears the bits of its complement, a positive one
// sets its bits.
void applyBits(int& field, int32_t keyword) {
  // With field 7, keyword -3 (all bits but 2) leaves 5; with field 4, keyword 2 gives 6. The
  // keyword 0 changes nothing.
  if (keyword < 0)
    field &= keyword;
  else
    field |= keyword;
}

// The field is written after the match has succeeded, so a bad value keeps whatever default the
// caller put there first.
int matchSingle(const char* value, const KeywordEntry* table, int& field) {
  int32_t keyword = 0;
  if (matchKeyword(value, table, &keyword) != 0) return kBadValue;
  field = keyword;
  return 0;
}

// The configured add mode is stored as the number of its command.
void storeAddMode(JobOptions& job, Command mode) { job.addModeDefault = static_cast<int>(mode); }

// A command row's id is its command's number.
Command commandOf(OptionId id) { return static_cast<Command>(id); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Pairs count from 0: in "123198" pair 1 is "31" and gives 31. The characters must already be
// known to be digits.
int pairAt(const char* digits, int pair) { return (digits[2 * pair] - '0') * 10 + (digits[2 * pair + 1] - '0'); }

}  // namespace

// Cuts the digits into pairs by date order, checks their ranges and packs the result. "12311998"
// in month-day-year order gives month 12, day 31, year 1998 and the date 0x259F0000. On a bad
// value *date is left as it was.
int parseDateValue(const char* value, int dateOrder, uint32_t* date) {
  size_t length = strlen(value);
  if (length != 6 && length != 8) return kBadValue;
  // This check has to come before the switch, since pairAt does arithmetic on the characters
  // without looking at them.
  for (size_t i = 0; i < length; ++i)
    if (!isDigit(value[i])) return kBadValue;
  bool century = length == 8;
  // A six-digit date carries no century pair; 19 lets it through the check below.
  int month, day, year, centuryPair = 19;
  switch (dateOrder) {
    case 3:   // day-month-year
      day = pairAt(value, 0);
      month = pairAt(value, 1);
      if (century) centuryPair = pairAt(value, 2);
      // With a century the year is the fourth pair of the eight digits, without one the third of
      // six.
      year = pairAt(value, century ? 3 : 2);
      break;
    case 4:   // year-month-day
      if (century) centuryPair = pairAt(value, 0);
      year = pairAt(value, century ? 1 : 0);
      month = pairAt(value, century ? 2 : 1);
      day = pairAt(value, century ? 3 : 2);
      break;
    // Orders other than 3 and 4 land here, among them the 2 that handleLocale falls back to.
    default:  // month-day-year
      month = pairAt(value, 0);
      day = pairAt(value, 1);
      if (century) centuryPair = pairAt(value, 2);
      year = pairAt(value, century ? 3 : 2);
      break;
  }
  // The pairs come from plain digits and cannot be negative, but they can be 00 or as high as 99,
  // hence both bounds.
  if (centuryPair < 19 || month < 1 || month > 12 || day < 1 || day > 31) return kBadValue;
  // The century pair is only checked: two digits of year name 1980 to 2079.
  int fullYear = year >= 80 ? 1900 + year : 2000 + year;
  *date = (static_cast<uint32_t>(fullYear - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
          (static_cast<uint32_t>(day) << 16);
  return 0;
}

// Without a value the mode is a plain add; a value then replaces that choice. The plain mode is
// set first, so after a bad value the command, or the stored default, is already Add.
int handleAdd(JobOptions& job, const char* text, OptionId id, int* count) {
  bool configuring = job.command == Command::Configuration;
  // The minus form returns to the plain add and drops the incremental flag, without looking at a
  // value.
  if (id == OptionId::MinusAdd) {
    if (configuring) {
      storeAddMode(job, Command::Add);
    } else {
      job.command = Command::Add;
      job.addModeGiven = true;
      *count = 0;
    }
    job.incremental = false;
  } else {
    job.addGiven = true;
    if (configuring) {
      storeAddMode(job, Command::Add);
    } else {
      job.command = Command::Add;
      *count = 0;
    }
    if (const char* value = valueOf(text)) {
      int32_t keyword = 0;
      if (matchKeyword(value, kAddKeywords, &keyword) != 0) return kBadValue;
      // The keywords' values are the numbers of their commands.
      Command mode = static_cast<Command>(keyword);
      job.addModeGiven = true;
      // Two keywords lead to Command::Incremental, and this flag keeps them apart: true for
      // Incremental, false for IncrementalKeyword. handleConfiguration reads it to get the keyword
      // back.
      if (mode == Command::Incremental) job.incremental = true;
      if (configuring) {
        storeAddMode(job, mode);
      } else if (mode == Command::IncrementalKeyword) {
        job.command = Command::Incremental;
        job.incremental = false;
      } else {
        job.command = mode;
      }
    }
  }
  // For a sort option typed before the command; handleSort covers the other order.
  if (job.sortGiven) job.sortAdd = job.sortKey;
  return 0;
}

// Serves both extract and test: the local extract picks the command and which of the two stored
// defaults is changed.
int handleExtract(JobOptions& job, const char* text, OptionId id, int* count) {
  bool configuring = job.command == Command::Configuration;
  bool extract = id == OptionId::Extract || id == OptionId::MinusExtract;
  if (id == OptionId::MinusExtract || id == OptionId::MinusTest) {
    if (configuring) {
      (extract ? job.extractModeDefault : job.testModeDefault) = static_cast<int>(ExtractMode::All);
    } else {
      job.extractModeGiven = true;
      job.command = extract ? Command::Extract : Command::Test;
      *count = 0;
    }
    // The minus form ends here, so it neither marks the command as given for handleSort nor takes
    // over a sort key.
    return 0;
  }
  job.extractOrTestGiven = true;
  if (extract) job.extractGiven = true;
  if (!configuring) {
    // Relies on the option row and the command sharing one number.
    job.command = commandOf(id);
    *count = 0;
  }
  if (const char* value = valueOf(text)) {
    job.extractModeGiven = true;
    if (matchSingle(value, kExtractKeywords, job.extractMode) != 0) return kBadValue;
    // Without a value the stored default stays as it is, since the assignment sits inside the
    // value branch.
    if (configuring) (extract ? job.extractModeDefault : job.testModeDefault) = job.extractMode;
  }
  if (job.sortGiven) job.sortExtract = job.sortKey;
  return 0;
}

int handleView(JobOptions& job, const char* text, OptionId id, int* count) {
  if (id == OptionId::MinusView) {
    // The minus form resets the layout and does not choose the view command.
    job.viewMode = 76;
    return 0;
  }
  // While configuring, handleSort uses this flag to decide whether a later sort key is meant for
  // the view.
  job.viewGiven = true;
  if (job.command != Command::Configuration) {
    job.command = Command::View;
    *count = 0;
  }
  if (const char* value = valueOf(text))
    if (matchSingle(value, kViewKeywords, job.viewMode) != 0) return kBadValue;
  if (job.sortGiven) job.sortView = job.sortKey;
  return 0;
}

// Handles a configuration option typed after a command: what that command had chosen becomes its
// stored default, and then the command gives way. "-add=update -configuration" stores Update as
// the add mode.
int handleConfiguration(JobOptions& job, const char*, OptionId, int* count) {
  switch (job.command) {
    case Command::Add:
      if (!job.incremental) storeAddMode(job, Command::Add);
      break;
    case Command::Freshen:
    case Command::Update:
      storeAddMode(job, job.command);
      break;
    case Command::Incremental:
      // Turns the command back into the keyword's mode: handleAdd folded both incremental keywords
      // into one command and left the difference in this flag.
      storeAddMode(job, job.incremental ? Command::Incremental : Command::IncrementalKeyword);
      break;
    case Command::Test:
      job.testModeDefault = job.extractMode;
      break;
    case Command::Extract:
      job.extractModeDefault = job.extractMode;
      break;
    default:
      break;
  }
  // Has to follow the switch, which still reads the earlier command. From here on later handlers
  // see that they are configuring.
  job.command = Command::Configuration;
  *count = 0;
  return 0;
}

int handleCommand(JobOptions& job, const char*, OptionId id, int* count) {
  job.command = commandOf(id);
  *count = 0;
  return 0;
}

int handleHelp(JobOptions& job, const char* text, OptionId, int* count) {
  job.command = Command::Help;
  *count = 0;
  // Clears the topic of an earlier help option, so the last one counts.
  job.helpTopic = OptionId::None;
  if (const char* value = valueOf(text)) {
    if (*value == '-') ++value;
    OptionId topic = OptionId::None;
    // An unknown or ambiguous topic is no error here: the topic stays None and showHelp opens with
    // the general screen.
    if (findHelpTopic(value, &topic) == kFound) job.helpTopic = topic;
  }
  return 0;
}

int handlePrint(JobOptions& job, const char* text, OptionId, int* count) {
  job.command = Command::Print;
  *count = 0;
  // A device named by an earlier print option survives a later one without a value; PRN fills in
  // when there is none.
  if (const char* value = valueOf(text))
    job.printDevice = value;
  else if (!job.printDevice)
    job.printDevice = "PRN";
  return 0;
}

int handleVersion(JobOptions& job, const char* text, OptionId, int* count) {
  job.command = Command::Version;
  *count = 0;
  job.versionExitCode = 2;
  if (const char* value = valueOf(text)) {
    int32_t part = 0;
    if (matchKeyword(value, kVersionKeywords, &part) != 0) {
      job.versionExitCode = 0;
      return kBadValue;
    }
    // Indexed by the keyword's value, so the values in kVersionKeywords have to stay within 0 to
    // 2.
    static const int kCodes[] = {2, 5, 0};
    job.versionExitCode = kCodes[part];
  }
  return 0;
}

int handleFlag(JobOptions& job, const char*, OptionId id, int*) {
  switch (id) {
    case OptionId::Encode: job.encode = true; break;
    case OptionId::Decode: job.decode = true; break;
    case OptionId::NoExtended: job.extendedAttributes = 0; break;
    case OptionId::MinusNoExtended: job.extendedAttributes = 1; break;
    case OptionId::NoFix: job.noFix = 1; break;
    case OptionId::MinusNoFix: job.noFix = 0; break;
    case OptionId::NoZipExtension: job.noZipExtension = 1; break;
    case OptionId::MinusNoZipExtension: job.noZipExtension = 0; break;
    case OptionId::Preview: job.preview = 1; break;
    case OptionId::Warning: job.console.warningPause = 1; break;
    case OptionId::MinusWarning: job.console.warningPause = 0; break;
    case OptionId::Compat204: job.compat204 = 1; break;
    case OptionId::MinusCompat204: job.compat204 = 0; break;
    case OptionId::Span: job.span = true; break;
    // An id without a case is accepted and changes nothing.
    default: break;
  }
  return 0;
}

int handleDate(JobOptions& job, const char* text, OptionId id, int* count) {
  bool after = id == OptionId::After || id == OptionId::MinusAfter;
  // Bit 1 stands for the after date and bit 2 for the before date; printDateFilterLines tests the
  // same bits. With both set, dateFilter is 3, and clearing after leaves 2.
  int bit = after ? 1 : 2;
  uint32_t& date = after ? job.afterDate : job.beforeDate;
  if (id == OptionId::MinusAfter || id == OptionId::MinusBefore) {
    job.dateFilter &= ~bit;
    date = 0;
    return 0;
  }
  job.dateFilter |= bit;
  // A bare option means today and leaves the count alone; any "=", even with nothing after it,
  // adds one to the count below.
  if (!strchr(text, '=')) {
    date = today();
    return 0;
  }
  ++*count;
  const char* value = valueOf(text);
  if (!value) {
    date = today();
    return 0;
  }
  // Reads the date in the order known at this moment, so a locale option affects the dates typed
  // after it.
  return parseDateValue(value, job.console.dateOrder, &date);
}

int handleAttributes(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusAttributes) {
    // 6 is the usual choice, for which printAddHeader prints no line.
    job.skipAttributes = 6;
    return 0;
  }
  const char* value = valueOf(text);
  if (!value) {
    // Clears the three low bits, so none of those attributes causes a file to be skipped.
    job.skipAttributes &= ~7;
    return 0;
  }
  return applyKeywordList(value, kAttributeKeywords,
                          [&](int32_t bits) { applyBits(job.skipAttributes, bits); });
}

int handleMask(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusMask) {
    // -1 has every bit set and so masks nothing; -8 is the same as ~7, with the three low bits
    // clear. The current mask and both per-command masks are reset together.
    job.attributeMask = -1;
    job.attributeMaskAdd = -1;
    job.attributeMaskExtract = -8;
    return 0;
  }
  job.maskGiven = true;
  const char* value = valueOf(text);
  if (!value) {
    job.attributeMask &= ~7;
    return 0;
  }
  return applyKeywordList(value, kAttributeKeywords,
                          [&](int32_t bits) { applyBits(job.attributeMask, bits); });
}

int handleTimes(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusTimes) {
    // 7 sets the three low bits, one for each kind of time.
    job.storedTimes = 7;
    return 0;
  }
  const char* value = valueOf(text);
  if (!value) return 0;
  return applyKeywordList(value, kTimesKeywords,
                          [&](int32_t bits) { applyBits(job.storedTimes, bits); });
}

int handleAuthenticity(JobOptions& job, const char*, OptionId, int*) {
  job.authenticity = true;
  return 0;
}

int handleComment(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusComment) {
    job.commentMode = 0;
    return 0;
  }
  // Stands when no value follows, and also after a bad one.
  job.commentMode = 1;
  if (const char* value = valueOf(text)) return matchSingle(value, kCommentKeywords, job.commentMode);
  return 0;
}

int handlePath(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusPath) {
    job.pathMode = 0;
    job.directoryDefault = 0;
    return 0;
  }
  job.pathMode = 1;
  if (const char* value = valueOf(text))
    if (matchSingle(value, kPathKeywords, job.pathMode) != 0) return kBadValue;
  // handleRecurse has the matching test, so the path and recurse options may come in either order.
  if (job.recurse) job.directoryDefault = 1;
  return 0;
}

int handleDirectories(JobOptions& job, const char* text, OptionId id, int* count) {
  job.directoriesGiven = true;
  if (id == OptionId::MinusDirectories) {
    job.recurse = 0;
    job.pathMode = 0;
    return 0;
  }
  job.recurse = 1;
  job.pathMode = 1;
  // Passes the plain Path id and the whole text, so the value is read as a path mode. recurse is
  // already 1, which makes handlePath set directoryDefault too.
  return handlePath(job, text, OptionId::Path, count);
}

int handleRecurse(JobOptions& job, const char*, OptionId id, int*) {
  if (id == OptionId::MinusRecurse) {
    job.recurse = 0;
    job.directoryDefault = 0;
    return 0;
  }
  job.recurse = 1;
  if (job.pathMode != 0) job.directoryDefault = 1;
  return 0;
}

int handleDclImplode(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusDclImplode) {
    job.method = 8;
    return 0;
  }
  job.method = 10;
  // Both settings start afresh on each use, so a value from an earlier implode option does not
  // linger.
  job.dclMode = 2;
  job.dclDictionarySize = 4096;
  const char* equals = strchr(text, '=');
  if (!equals) return 0;
  return applyKeywordList(equals + 1, kDclKeywords, [&](int32_t keyword) {
    static const int kSizes[] = {1024, 2048, 4096};
    if (keyword == 1 || keyword == 2) job.dclMode = keyword;
    // Keywords 3, 4 and 5 pick 1024, 2048 and 4096; a value above 5 would index past the table.
    // Keywords 1 and 2 are the modes.
    if (keyword >= 3) job.dclDictionarySize = kSizes[keyword - 3];
  });
}

int handleSpecList(JobOptions& job, const char* text, OptionId id, int*) {
  bool exclude = id == OptionId::Exclude || id == OptionId::MinusExclude;
  bool& given = exclude ? job.excludeGiven : job.includeGiven;
  SpecList& inEffect = exclude ? job.excludeSpecs : job.includeSpecs;
  // The first such option of the run replaces the list that was in effect; once given is true,
  // further ones add to it.
  if (!given) inEffect.clear();
  if (id == OptionId::MinusExclude || id == OptionId::MinusInclude) {
    given = false;
    (exclude ? job.excludeSpecsAdd : job.includeSpecsAdd).clear();
    (exclude ? job.excludeSpecsExtract : job.includeSpecsExtract).clear();
    return 0;
  }
  given = true;
  const char* value = valueOf(text);
  if (!value) return 0;
  inEffect.emplace_back(value);
  // Compares with the list character in force now, so a listchar option has to come before the
  // names it affects. The entry above keeps the value as typed, marker included.
  if (value[0] == job.listChar)
    readListFile(value + 1, exclude);
  else if (exclude)
    fileSelection().addExclude(value);
  else
    fileSelection().addInclude(value);
  return 0;
}

int handleLevel(JobOptions& job, const char* text, OptionId id, int*) {
  switch (id) {
    case OptionId::Fast: job.level = 2; return 0;
    case OptionId::Maximum: job.level = 9; return 0;
    case OptionId::Normal: job.level = 5; return 0;
    case OptionId::Speed: job.level = 1; return 0;
    case OptionId::Store: job.level = 0; return 0;
    case OptionId::MinusLevel: job.level = 5; return 0;
    default: break;
  }
  if (const char* value = valueOf(text)) return matchSingle(value, kLevelKeywords, job.level);
  return 0;
}

int handleHeader(JobOptions& job, const char* text, OptionId id, int*) {
  job.headerComment = id == OptionId::Header ? 1 : 0;
  const char* equals = strrchr(text, '=');
  const char* value = (equals && equals[1]) ? equals + 1 : nullptr;
  if (!value) {
    job.headerFile.reset();
    return 0;
  }
  // Text and file exclude each other: setting one resets the other.
  if (value[0] == job.listChar) {
    job.headerFile = value + 1;
    job.headerText.reset();
  } else {
    job.headerText = value;
    job.headerFile.reset();
  }
  return 0;
}

int handleCharacter(JobOptions& job, const char* text, OptionId id, int*) {
  switch (id) {
    case OptionId::MinusListChar: job.listChar = '@'; return 0;
    case OptionId::MinusOptionChar: job.optionChar = '-'; return 0;
    default: break;
  }
  // Takes the first character of the value; without a value the current character stays.
  if (const char* value = valueOf(text)) (id == OptionId::ListChar ? job.listChar : job.optionChar) = value[0];
  return 0;
}

int handleLocale(JobOptions& job, const char* text, OptionId id, int*) {
  job.localeMode = 0;
  job.localeGiven = id == OptionId::Locale;
  if (id == OptionId::Locale)
    if (const char* value = valueOf(text))
      if (matchSingle(value, kLocaleKeywords, job.localeMode) != 0) return kBadValue;
  // Runs for the minus form too. On failure the clock and date order get fixed values, 2 being
  // read as month-day-year by parseDateValue.
  if (readLocale() != 0) {
    job.clock24 = 0;
    job.console.dateOrder = 2;
  }
  return 0;
}

int handleMore(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusMore) {
    job.more = job.moreAdd = job.moreExtract = job.moreView = 0;
    return 0;
  }
  job.moreGiven = true;
  job.more = 1;
  const char* value = valueOf(text);
  if (!value) return 0;
  // The loop stops taking digits once the number reaches 100000, so it cannot exceed 999999 and
  // overflow an int.
  int lines = 0;
  const char* p = value;
  while (isDigit(*p) && lines < 100000) lines = lines * 10 + (*p++ - '0');
  // Refuses a value that does not begin with a digit, and a count of zero.
  if (p == value || lines == 0) return kBadValue;
  job.console.moreLines = lines;
  return 0;
}

int handleMove(JobOptions& job, const char*, OptionId id, int*) {
  job.moveGiven = true;
  job.move = id == OptionId::Move ? 1 : 0;
  return 0;
}

int handleNameSfx(JobOptions&, const char* text, OptionId, int*) {
  const char* value = valueOf(text);
  if (!value) return 0;
  if (strlen(value) > pathLimit()) return kBadValue;
  zipArchive().setSfxName(value);
  return 0;
}

int handleOverwrite(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusOverwrite) {
    job.overwriteMode = static_cast<int>(OverwriteMode::Ask);
    return 0;
  }
  job.overwriteMode = static_cast<int>(OverwriteMode::All);
  if (const char* value = valueOf(text)) return matchSingle(value, kOverwriteKeywords, job.overwriteMode);
  return 0;
}

int handlePassword(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusPassword) {
    job.passwordGiven = 0;
    return 0;
  }
  job.passwordGiven = 1;
  job.password = valueOf(text);
  return 0;
}

int handleSfx(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusSfx) {
    job.makeSfx = false;
    job.sfxType = 3;
    return 0;
  }
  job.makeSfx = true;
  const char* value = valueOf(text);
  // With no types loaded the value is ignored and sfxType stays as it was.
  if (!value || job.sfxTypes.empty()) return 0;
  std::vector<KeywordEntry> table;
  // The table borrows the strings' characters. The loop must go by reference: a copied entry would
  // be destroyed each round and leave its pointer dangling.
  for (const SfxTypeEntry& entry : job.sfxTypes) table.push_back({entry.keyword.c_str(), entry.value});
  // The null keyword marks the end of the table, which is handed on as a bare pointer without a
  // size.
  table.push_back({nullptr, 0});
  return matchSingle(value, table.data(), job.sfxType);
}

int handleShortName(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusShortName) {
    job.shortNames = false;
    job.shortNameStyle = 1;
    return 0;
  }
  job.shortNames = true;
  if (const char* value = valueOf(text)) return matchSingle(value, kShortNameKeywords, job.shortNameStyle);
  return 0;
}

int handleSilent(JobOptions& job, const char*, OptionId id, int*) {
  job.silentGiven = true;
  job.console.silent = id == OptionId::Silent ? 1 : 0;
  return 0;
}

int handleSort(JobOptions& job, const char* text, OptionId id, int*) {
  job.sortKey = 2;
  if (id == OptionId::MinusSort) {
    job.sortExtract = job.sortView = job.sortAdd = 0;
    return 0;
  }
  job.sortGiven = true;
  if (const char* value = valueOf(text))
    if (matchSingle(value, kSortKeywords, job.sortKey) != 0) return kBadValue;
  // Gives the key to the command seen so far. If none has been typed yet, sortGiven makes the
  // command's own handler copy the key later.
  switch (job.command) {
    case Command::View: job.sortView = job.sortKey; break;
    case Command::Extract:
    case Command::Test: job.sortExtract = job.sortKey; break;
    case Command::Add: job.sortAdd = job.sortKey; break;
    case Command::Configuration:
      // While configuring, one sort key may go to several commands, namely those already typed.
      if (job.extractOrTestGiven) job.sortExtract = job.sortKey;
      if (job.viewGiven) job.sortView = job.sortKey;
      if (job.addGiven) job.sortAdd = job.sortKey;
      break;
    default: break;
  }
  return 0;
}

int handleTemp(JobOptions& job, const char* text, OptionId, int*) {
  const char* value = valueOf(text);
  if (value && strlen(value) > 258) return kBadValue;
  // Without a value the directory is emptied, which also drops one set earlier.
  job.tempDir = value ? value : "";
  return 0;
}

int handleVolume(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusVolume) {
    job.volumeLabels = job.volumeLabelsAdd = job.volumeLabelsExtract = 0;
    return 0;
  }
  job.volumeGiven = true;
  job.volumeLabels = 1;
  // Forgets a drive from an earlier volume option, so without a value no root is set.
  job.volumeRoot.reset();
  const char* value = valueOf(text);
  if (!value) return 0;
  // A single letter is expected, so "a" is accepted and becomes "a:\", while "a:" is refused.
  if (strlen(value) != 1) {
    job.volumeLabels = 0;
    return kBadValue;
  }
  char letter = value[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return kBadValue;
  job.volumeRoot = std::string(1, letter) + ":\\";
  return 0;
}

int handleZipDate(JobOptions& job, const char* text, OptionId id, int*) {
  if (id == OptionId::MinusZipDate) {
    job.zipDateMode = static_cast<int>(ZipDateMode::None);
    return 0;
  }
  job.zipDateMode = static_cast<int>(ZipDateMode::Retain);
  if (const char* value = valueOf(text)) return matchSingle(value, kZipDateKeywords, job.zipDateMode);
  return 0;
}

}  // namespace qarvo
